/*
 * Wraps the platform XML document with the program's error types: XPath selection that can briefly
 * install namespace declarations, typed attribute getters and setters with defaults, and loaders.
 * A failed file load goes through two handlers that must run inside a catch block. The first may
 * turn a parser failure into EWrongMSXML. The second always rethrows as EInvalidXMLFile carrying
 * the file name.
 */
#include "Common.XMLUtils.h"

#include "Common.Config.h"
#include "rtl/Rtl.Format.h"

namespace Common::XMLUtils {

using namespace Rtl;
using Platform::Xml::TDocument;

EInvalidXMLFile EInvalidXMLFile::Create4FileName(const std::string& fileName) {
  return EInvalidXMLFile(Format("Файл \"%s\" имеет некорректный формат", {fileName}));
}

EInvalidXMLFile EInvalidXMLFile::InvalidRootNodeName(const std::string& factNodeName,
                                                     const std::string& expectedNodeName) {
  return EInvalidXMLFile(Format("Считано имя корневого узла \"%s\", ожидалось \"%s\"", {factNodeName, expectedNodeName}));
}

EInvalidXMLFile EInvalidXMLFile::EmptyData() { return EInvalidXMLFile("Отсутствуют данные в XML-документе"); }

void EInvalidXMLFile::CheckValidXMLRoot(const std::string& factNodeName, const std::string& expectedNodeName) {
  if (!SameText(factNodeName, expectedNodeName)) throw InvalidRootNodeName(factNodeName, expectedNodeName);
}

namespace {

// Runs the query with the namespace declarations in force, and restores the document's
// selection settings afterwards whatever happens.
template <class F>
auto WithNamespaces(const IXMLNode& node, std::string_view namespaces, F query) -> decltype(query()) {
  // With no declarations, or no node to reach a document through, the query runs against the
  // document's current settings unchanged.
  if (namespaces.empty() || !node) return query();
  IXMLDocument doc = node.OwnerDocument();
  // Both settings are saved before either is changed, so the destructor below can put back exactly
  // what the caller had.
  std::string language = doc->GetProperty("SelectionLanguage");
  std::string previous = doc->GetProperty("SelectionNamespaces");
  doc->SetProperty("SelectionLanguage", "XPath");
  doc->SetProperty("SelectionNamespaces", namespaces);
  // Restoring runs in a destructor so it also happens when the query throws. It sets namespaces
  // before language, the reverse of the order above, and swallows its own errors because a throw
  // from a destructor during unwinding would end the program.
  struct TRestore {
    IXMLDocument Doc;
    std::string Language, Namespaces;
    ~TRestore() {
      try {
        Doc->SetProperty("SelectionNamespaces", Namespaces);
        Doc->SetProperty("SelectionLanguage", Language);
      } catch (...) {
      }
    }
  } restore{doc, language, previous};
  // The result is computed while the declarations are in force; the restore runs only after it has
  // been produced.
  return query();
}

}  // namespace

IXMLNode SelectNode(const IXMLNode& node, std::string_view query, std::string_view namespaces) {
  // A null node yields an empty node rather than an error.
  if (!node) return {};
  return WithNamespaces(node, namespaces, [&] { return node.SelectSingleNode(query); });
}

IXMLNode SelectExistingNode(const IXMLNode& node, std::string_view query, std::string_view namespaces) {
  IXMLNode found = SelectNode(node, query, namespaces);
  // Only this variant treats an absent match as an error; the message carries the XPath text.
  if (!found) throw EXMLNodeNotFound(Format("Не найден узел по XPath запросу \"%s\"", {query}));
  return found;
}

IXMLNodeList SelectNodes(const IXMLNode& node, std::string_view query, std::string_view namespaces) {
  // A null node yields an empty list.
  if (!node) return {};
  return WithNamespaces(node, namespaces, [&] { return node.SelectNodes(query); });
}

std::string GetNodeText(const IXMLNode& node, const std::string& def) { return node ? node.Text() : def; }

std::string RemoveInvalidXMLChars(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    // Control bytes below 0x20 other than tab, LF and CR are dropped; bytes of 0x80 and above pass
    // unchanged, so multi-byte or ANSI text survives.
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    out += c;
  }
  return out;
}

void SetAttrString(IXMLNode node, const std::string& name, const std::string& value) {
  // An empty value writes nothing, so an attribute already on the node is left as it was rather
  // than cleared.
  if (!value.empty()) node.SetAttribute(name, RemoveInvalidXMLChars(value));
}

std::string GetAttrString(const IXMLNode& node, const std::string& name, bool required) {
  // A missing attribute and one that is present but empty are treated alike; with `required` both
  // raise EInvalidXMLData naming the attribute and the node.
  std::string value = node ? node.Attribute(name).value_or("") : "";
  if (required && value.empty())
    throw EInvalidXMLData(
        Format("Обязательный параметр \"%s\" отсутствует в узле \"%s\"", {name, node ? node.Name() : ""}));
  return value;
}

std::string GetAttrStringDef(const IXMLNode& node, const std::string& name, const std::string& def) {
  if (!node) return def;
  // Unlike GetAttrString with a default, an attribute present with empty text returns that empty
  // text, not `def`.
  return node.Attribute(name).value_or(def);
}

void SetAttrInteger(IXMLNode node, const std::string& name, int32_t value, int32_t def) {
  // Nothing is written when the value equals the default, so a reader must pass the same default
  // to GetAttrIntegerDef to get the value back; for example def 0 and value 0 leave the attribute
  // absent.
  if (value != def) node.SetAttribute(name, IntToStr(value));
}

int32_t GetAttrIntegerDef(const IXMLNode& node, const std::string& name, int32_t def) {
  auto text = node ? node.Attribute(name) : std::nullopt;
  // Text that does not parse as an integer also yields the default.
  return text ? StrToIntDef(*text, def) : def;
}

void SetAttrBool(IXMLNode node, const std::string& name, bool value) { node.SetAttribute(name, value ? "true" : "false"); }

bool XmlTextToBool(const std::string& text) {
  if (SameText(text, "true")) return true;
  if (SameText(text, "false")) return false;
  double number;
  // Any number is accepted: "0" and "0.0" give false, while "2" or "-1" give true.
  if (TryStrToFloat(text, number)) return number != 0;
  throw EConvertError("'" + text + "' is not a valid boolean value");
}

bool GetAttrBoolDef(const IXMLNode& node, const std::string& name, bool def) {
  auto text = node ? node.Attribute(name) : std::nullopt;
  // Unparsable text throws EConvertError here, unlike the integer and float getters, which fall
  // back to the default.
  return text ? XmlTextToBool(*text) : def;
}

void SetAttrFloat(IXMLNode node, const std::string& name, double value) { node.SetAttribute(name, FloatToStr(value)); }

double GetAttrFloatDef(const IXMLNode& node, const std::string& name, double def) {
  auto text = node ? node.Attribute(name) : std::nullopt;
  double value;
  // Both an absent attribute and text that does not parse as a number give the default.
  return text && TryStrToFloat(*text, value) ? value : def;
}

IXMLDocument LoadXMLFile(const std::string& fileName) {
  IXMLDocument document;
  try {
    document = TDocument::Create();
    document->LoadFromFile(fileName);
  } catch (...) {
    HandleInvalidMSXMLVersionError();
    // HandleLoadXmlFileError always throws, so the return below is reached only after a successful
    // load.
    HandleLoadXmlFileError(fileName);
  }
  return document;
}

void LoadDocumentFromFile(const IXMLDocument& document, const std::string& fileName) {
  try {
    document->LoadFromFile(fileName);
  } catch (...) {
    HandleInvalidMSXMLVersionError();
    HandleLoadXmlFileError(fileName);
  }
}

IXMLDocument LoadXMLStream(TStream& stream, const std::string& encoding) {
  // The whole stream is read from position 0 whatever its current position, and the position is
  // left at the end; an empty stream skips ReadBuffer. Parse errors are not wrapped here.
  stream.SetPosition(0);
  std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  IXMLDocument document = TDocument::Create();
  document->LoadFromBytes(bytes, encoding);
  return document;
}

void HandleInvalidMSXMLVersionError() {
  Assert(std::current_exception() != nullptr, "Функцию HandleInvalidMSXMLVersionError нужно вызывать ТОЛЬКО в except блоке");
  try {
    // Rethrowing the active exception lets the catch clauses below test its type.
    throw;
  } catch (const Platform::Xml::EOleException& e) {
    // Only an OLE exception with this exact error code becomes EWrongMSXML. Any other exception is
    // swallowed and the function returns, leaving the caller to report it.
    if (e.ErrorCode == static_cast<int32_t>(0x80004005))
      throw EWrongMSXML(std::string("Для работы требуется установленный Microsoft XML 3.0 или выше.\r\n") +
                        "Детальное описание ошибки можно прочитать по данной ссылке " + Config::MsxmlKnowledgeBaseUrl);
  } catch (...) {
  }
}

void HandleLoadXmlFileError(const std::string& fileName) {
  Assert(std::current_exception() != nullptr, "Функцию HandleLoadXmlFileError нужно вызывать ТОЛЬКО в except блоке");
  try {
    throw;
  } catch (const Exception& e) {
    // Exceptions of the Rtl hierarchy add their message on a second line; any other kind gives
    // only the file name.
    throw EInvalidXMLFile(Format("Ошибка при загрузке файла \"%s\"\r\n%s", {fileName, e.Message()}));
  } catch (...) {
    throw EInvalidXMLFile(Format("Ошибка при загрузке файла \"%s\"", {fileName}));
  }
}

}  // namespace Common::XMLUtils
