/*
 * Keeps options as attributes of elements in one XML document, with each reader or writer instance
 * bound to one section element. A section is addressed by a backslash-separated path of element
 * names below the root element Options. OpenSubkey makes a new instance over the same shared
 * document with the longer path, which walks that path again from the root. Readers leave missing
 * sections absent and answer with defaults, while writers create the missing elements. Save on any
 * writer writes the whole shared document to its file.
 */
#include "Common.OptionsStorage.XML.h"

#include "platform/Platform.Errors.h"
#include "platform/Platform.Files.h"
#include "rtl/Rtl.Format.h"

namespace Common::OptionsStorage::XML {

using namespace Rtl;
using namespace Common::XMLUtils;
using Platform::Xml::TDocument;

namespace {

IXMLDocument NewDocument() {
  // Automatic indentation: documents are saved indented (see Save).
  IXMLDocument doc = TDocument::Create();
  doc->SetVersion("1.0");
  return doc;
}

void EnsureRoot(const IXMLDocument& doc) {
  // A new, empty or rootless document gets the Options root, so the path walk always has a
  // starting element.
  if (!doc->DocumentElement()) doc->CreateDocumentElement("Options");
}

}  // namespace

void TCustomXMLOptionsStorage::InitFromFile(const std::string& fileName) {
  FDoc = NewDocument();
  // A missing file gives an empty document. Load errors from an existing file are not caught here,
  // unlike in the writer's Create.
  if (Platform::Files::FileExists(fileName)) LoadDocumentFromFile(FDoc, fileName);
  EnsureRoot(FDoc);
  FFileName = fileName;
  FSubkey.clear();
  FNode = FDoc->DocumentElement();
}

void TCustomXMLOptionsStorage::InitShared(IXMLDocument doc, const std::string& subkey, const std::string& fileName) {
  FDoc = std::move(doc);
  FSubkey = subkey;
  FFileName = fileName;
  LocateSubkeyNode();
}

void TCustomXMLOptionsStorage::LocateSubkeyNode() {
  Assert(FDoc != nullptr, "LocateSubkeyNode: no document");
  FNode = FDoc->DocumentElement();
  std::size_t start = 0;
  // The condition admits start == size so that the step after the last backslash is read; after
  // that step, start becomes size + 1 and the loop ends. For "A\B" the steps are A, then B. Empty
  // steps from leading, doubled or trailing backslashes are skipped.
  while (FNode && start <= FSubkey.size()) {
    std::size_t end = FSubkey.find('\\', start);
    if (end == std::string::npos) end = FSubkey.size();
    std::string step = FSubkey.substr(start, end - start);
    start = end + 1;
    if (step.empty()) continue;
    IXMLNode found;
    for (const auto& child : FNode.ChildNodes())
      if (child.Type() == Platform::Xml::TNodeType::Element && child.Name() == step) {
        found = child;
        break;
      }
    if (!found) {
      // A reader ends with a null section, which IsMissing reports. A writer appends the missing
      // element and goes on.
      if (IsReadOnly()) {
        FNode = {};
        return;
      }
      found = FNode.AppendElement(step);
    }
    FNode = found;
  }
}

std::string TCustomXMLOptionsStorage::SubkeyPath(const std::string& name) const {
  Assert(!name.empty(), "OpenSubkey: empty section name");
  // With an empty subkey this gives "\X", whose empty first step LocateSubkeyNode skips; with "A"
  // it gives "A\X".
  if (!FSubkey.empty() && FSubkey.back() == '\\') return FSubkey + name;
  return FSubkey + "\\" + name;
}

// Reader -----------------------------------------------------------------------------

std::shared_ptr<TXmlOptionsReader> TXmlOptionsReader::Create(const std::string& fileName) {
  std::shared_ptr<TXmlOptionsReader> reader(new TXmlOptionsReader());
  reader->InitFromFile(fileName);
  return reader;
}

std::shared_ptr<TXmlOptionsReader> TXmlOptionsReader::Create(IXMLDocument doc, const std::string& subkey) {
  std::shared_ptr<TXmlOptionsReader> reader(new TXmlOptionsReader());
  reader->InitShared(std::move(doc), subkey, {});
  return reader;
}

int32_t TXmlOptionsReader::ReadInteger(const std::string& name, int32_t def) { return GetAttrIntegerDef(FNode, name, def); }
std::string TXmlOptionsReader::ReadString(const std::string& name, const std::string& def) {
  return GetAttrStringDef(FNode, name, def);
}
bool TXmlOptionsReader::ReadBool(const std::string& name, bool def) { return GetAttrBoolDef(FNode, name, def); }
double TXmlOptionsReader::ReadFloat(const std::string& name, double def) { return GetAttrFloatDef(FNode, name, def); }

std::vector<std::string> TXmlOptionsReader::GetSubkeyNames() {
  std::vector<std::string> names;
  if (!FNode) return names;
  // Names come in document order, and duplicates are kept.
  for (const auto& child : FNode.ChildElements()) names.push_back(child.Name());
  return names;
}

bool TXmlOptionsReader::ValueExists(const std::string& name) { return FNode && FNode.Attribute(name).has_value(); }

IOptionsReaderPtr TXmlOptionsReader::OpenSubkey(const std::string& name) {
  Assert(!name.empty(), "OpenSubkey: empty section name");
  // Below a missing section, a fake reader answers every read with its default, so a chain of
  // OpenSubkey calls need not check each level.
  if (!FNode) return std::make_shared<TFakeOptionsReader>();
  return Create(FDoc, SubkeyPath(name));
}

// Writer -----------------------------------------------------------------------------

std::shared_ptr<TXmlOptionsWriter> TXmlOptionsWriter::Create(const std::string& fileName) {
  IXMLDocument doc = NewDocument();
  if (Platform::Files::FileExists(fileName)) {
    // Only an invalid-XML error is absorbed; other failures to read the file propagate.
    try {
      LoadDocumentFromFile(doc, fileName);
    } catch (const EInvalidXMLFile&) {
      doc = NewDocument();  // the damaged file is replaced by the next Save
    }
  }
  EnsureRoot(doc);
  return Create(doc, {}, fileName);
}

std::shared_ptr<TXmlOptionsWriter> TXmlOptionsWriter::Create(IXMLDocument doc, const std::string& subkey,
                                                             const std::string& fileName) {
  std::shared_ptr<TXmlOptionsWriter> writer(new TXmlOptionsWriter());
  writer->InitShared(std::move(doc), subkey, fileName);
  return writer;
}

IXMLNode& TXmlOptionsWriter::Section() {
  // Writers created from a file have a section because the root is ensured and missing elements
  // are appended. A shared document without a root element would leave FNode null and trip this
  // assert.
  Assert(static_cast<bool>(FNode), "Options writer without a section");
  return FNode;
}

void TXmlOptionsWriter::WriteInteger(const std::string& name, int32_t value, int32_t def) {
  IXMLNode& node = Section();
  // Nothing is written when the value equals def or is 0. For example, WriteInteger("N", 0, 5)
  // writes nothing.
  if (value != def && value != 0) node.SetAttribute(name, IntToStr(value));
}

void TXmlOptionsWriter::WriteString(const std::string& name, const std::string& value, const std::string& def) {
  IXMLNode& node = Section();
  // The only test is against def, so an empty value is written when def is not empty.
  if (value != def) SetAttrString(node, name, value);
}

void TXmlOptionsWriter::WriteBool(const std::string& name, bool value) { SetAttrBool(Section(), name, value); }

// The default is ignored and the value is always written, just as WriteBool always writes.
void TXmlOptionsWriter::WriteFloat(const std::string& name, double value, double) { SetAttrFloat(Section(), name, value); }

IOptionsWriterPtr TXmlOptionsWriter::OpenSubkey(const std::string& name) {
  Section();
  // The child writer appends any missing elements at once, so opening a subkey adds an empty
  // element even if nothing is written into it.
  return Create(FDoc, SubkeyPath(name), FFileName);
}

void TXmlOptionsWriter::ClearSection() { Section().Clear(); }

void TXmlOptionsWriter::DeleteValue(const std::string& name) { Section().RemoveAttribute(name); }

void TXmlOptionsWriter::DeleteSubkey(const std::string& name) {
  for (const auto& child : Section().ChildElements())
    if (child.Name() == name) return Section().RemoveChild(child);
}

void TXmlOptionsWriter::Save() {
  std::size_t cut = FFileName.find_last_of("\\/");
  // Parent folders are created first. A separator found only at position 0 is not treated as a
  // folder part.
  if (cut != std::string::npos && cut > 0) Platform::Files::ForceDirectories(FFileName.substr(0, cut));
  // A document without a declared encoding is saved as windows-1251.
  if (FDoc->Encoding().empty()) FDoc->SetEncoding("windows-1251");
  std::string bytes = FDoc->SaveToBytes(true);
  // The error text carries the file name and the system message for the last OS error code.
  if (!Platform::Files::WriteFileAtomically(FFileName, bytes))
    throw EFCreateError(Format("Cannot create file \"%s\". %s",
                               {FFileName, Platform::Errors::SystemErrorMessage(Platform::Errors::LastErrorCode())}));
}

}  // namespace Common::OptionsStorage::XML
