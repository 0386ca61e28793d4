#include <gtest/gtest.h>

#include "lib/Common/Common.XMLUtils.h"
#include "rtl/Rtl.Format.h"
#include "support/TestSupport.h"

using namespace Common::XMLUtils;
using Common::ExceptionEx::ExceptionEx;

TEST(ExceptionEx, WithoutAHandledExceptionThereIsNoInner) {
  ExceptionEx e("alone");
  EXPECT_FALSE(e.HasInnerException());
  EXPECT_EQ(&e.BaseException(), &e);
  EXPECT_EQ(e.GetMessageList(), "alone\r\n");
}

TEST(ExceptionEx, ChainsTheExceptionsBeingHandled) {
  try {
    try {
      try {
        throw Rtl::Exception("plain");
      } catch (...) {
        throw EInvalidXMLData("data");
      }
    } catch (...) {
      throw EInvalidXMLFile("file");
    }
  } catch (const EInvalidXMLFile& e) {
    EXPECT_EQ(e.GetMessageList(), "file\r\ndata\r\nplain\r\n");
    EXPECT_STREQ(e.BaseException().what(), "plain");
    EXPECT_NE(dynamic_cast<const Rtl::Exception*>(&e.BaseException()), nullptr);
    Rtl::TStringList chain;
    e.GetExceptionsChain(chain);
    ASSERT_EQ(chain.Count(), 3);
    EXPECT_EQ(chain.Objects(0), static_cast<const Rtl::TObject*>(&e));
    EXPECT_EQ(chain.Objects(2)->ClassName(), "Exception");
  }
}

TEST(ExceptionEx, SharedTextOperations) {
  EWrongMSXML e("x");
  e.IncludeOperationNameAsFirst("Open");
  EXPECT_EQ(e.Message(), "Open: x");
  EXPECT_EQ(EWrongMSXML("x").ClassNameAndMessage(), "[EWrongMSXML]x");
}

TEST(XmlFileErrors, MessagesAndRootCheck) {
  EXPECT_STREQ(EInvalidXMLFile::Create4FileName("a.xml").what(), "Файл \"a.xml\" имеет некорректный формат");
  EXPECT_STREQ(EInvalidXMLFile::EmptyData().what(), "Отсутствуют данные в XML-документе");
  EXPECT_NO_THROW(EInvalidXMLFile::CheckValidXMLRoot("options", "Options"));
  EXPECT_NO_THROW(EInvalidXMLFile::CheckValidXMLRoot("", ""));
  try {
    EInvalidXMLFile::CheckValidXMLRoot("", "Options");
    FAIL() << "no error";
  } catch (const EInvalidXMLFile& e) {
    EXPECT_STREQ(e.what(), "Считано имя корневого узла \"\", ожидалось \"Options\"");
  }
}

TEST(XmlFileErrors, ADamagedFileCarriesTheParsersError) {
  std::string file = TestSupport::FixturePath("options/damaged.xml");
  try {
    LoadXMLFile(file);
    FAIL() << "no error";
  } catch (const EInvalidXMLFile& e) {
    std::string m = e.what();
    std::string first = "Ошибка при загрузке файла \"" + file + "\"\r\n";
    ASSERT_EQ(m.rfind(first, 0), 0u) << m;
    auto* inner = dynamic_cast<const Platform::Xml::EDOMParseError*>(e.InnerException());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(m.substr(first.size()), inner->Message());
    EXPECT_FALSE(inner->Message().empty());  // its wording is the parser's own
  }
  EXPECT_THROW(LoadXMLFile(TestSupport::FixturePath("options/missing.xml")), EInvalidXMLFile);
  EXPECT_THROW(HandleLoadXmlFileError("x"), Rtl::EAssertionFailed);  // outside a handler
  EXPECT_THROW(HandleInvalidMSXMLVersionError(), Rtl::EAssertionFailed);
}

TEST(XmlFileErrors, TheWindowsParsersGenericFailureMeansAWrongParser) {
  try {
    try {
      throw Platform::Xml::EOleException(static_cast<int32_t>(0x80004005), "Unspecified error");
    } catch (...) {
      HandleInvalidMSXMLVersionError();
    }
    FAIL() << "no error";
  } catch (const EWrongMSXML& e) {
    std::string m = e.what();
    EXPECT_EQ(m.rfind("Для работы требуется установленный Microsoft XML 3.0 или выше.\r\n"
                      "Детальное описание ошибки можно прочитать по данной ссылке http",
                      0),
              0u);
  }
}

namespace {
IXMLDocument Parse(const std::string& text) {
  IXMLDocument doc = Platform::Xml::TDocument::Create();
  doc->LoadFromBytes(text, "");
  return doc;
}
}  // namespace

TEST(XPath, NamespacesAreBoundForTheQueryOnly) {
  IXMLDocument doc = Parse(
      "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/a</d:href></d:response>"
      "<d:response><d:href>/b</d:href></d:response></d:multistatus>");
  IXMLNode root = doc->DocumentElement();
  std::string language = doc->GetProperty("SelectionLanguage"), namespaces = doc->GetProperty("SelectionNamespaces");
  EXPECT_EQ(GetNodeText(SelectNode(root, "x:response/x:href", "xmlns:x=\"DAV:\""), "none"), "/a");
  auto all = SelectNodes(root, "x:response/x:href", "xmlns:x=\"DAV:\"");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].Text(), "/b");
  EXPECT_THROW(SelectExistingNode(root, "x:nothing", "xmlns:x=\"DAV:\""), EXMLNodeNotFound);
  EXPECT_THROW(SelectNode(root, "x:[[broken", "xmlns:x=\"DAV:\""), Rtl::Exception);
  EXPECT_EQ(doc->GetProperty("SelectionLanguage"), language);
  EXPECT_EQ(doc->GetProperty("SelectionNamespaces"), namespaces);
  try {
    SelectExistingNode(root, "x:nothing", "xmlns:x=\"DAV:\"");
  } catch (const EXMLNodeNotFound& e) {
    EXPECT_STREQ(e.what(), "Не найден узел по XPath запросу \"x:nothing\"");
  }
  EXPECT_FALSE(SelectNode(IXMLNode(), "a"));
  EXPECT_TRUE(SelectNodes(IXMLNode(), "a").empty());
  EXPECT_EQ(GetNodeText(IXMLNode(), "def"), "def");
}

TEST(Attributes, DefaultsAndConversions) {
  IXMLDocument doc = Parse("<r i=\"12a\" n=\"-7\" b=\"TRUE\" z=\"0\" bad=\"yes\" f=\"1,5\"/>");
  IXMLNode r = doc->DocumentElement();
  SetAttrString(r, "s", std::string("\t\x01" "A"));
  EXPECT_EQ(r.Attribute("s"), "\tA");
  SetAttrString(r, "s", "");
  EXPECT_EQ(r.Attribute("s"), "\tA");  // an empty value writes nothing
  SetAttrInteger(r, "five", 5, 5);
  EXPECT_FALSE(r.Attribute("five"));
  SetAttrInteger(r, "five", 0, 5);
  EXPECT_EQ(r.Attribute("five"), "0");
  EXPECT_EQ(GetAttrIntegerDef(r, "i", 9), 9);
  EXPECT_EQ(GetAttrIntegerDef(r, "n", 9), -7);
  EXPECT_EQ(GetAttrIntegerDef(IXMLNode(), "n", 9), 9);
  EXPECT_TRUE(GetAttrBoolDef(r, "b", false));
  EXPECT_FALSE(GetAttrBoolDef(r, "z", true));
  EXPECT_TRUE(GetAttrBoolDef(r, "missing", true));
  EXPECT_THROW(GetAttrBoolDef(r, "bad", false), Rtl::EConvertError);
  SetAttrBool(r, "t", true);
  EXPECT_EQ(r.Attribute("t"), "true");
  {
    Platform::Locale::TFormatSettings russian;
    Platform::Locale::ScopedFormatSettings pin(russian);
    EXPECT_EQ(GetAttrFloatDef(r, "f", 0), 1.5);
    SetAttrFloat(r, "g", 2.25);
    EXPECT_EQ(r.Attribute("g"), "2,25");
  }
  EXPECT_EQ(GetAttrString(r, "missing", false), "");
  try {
    GetAttrString(r, "missing", true);
    FAIL() << "no error";
  } catch (const EInvalidXMLData& e) {
    EXPECT_STREQ(e.what(), "Обязательный параметр \"missing\" отсутствует в узле \"r\"");
  }
  EXPECT_EQ(GetAttrStringDef(r, "missing", "d"), "d");
  EXPECT_EQ(RemoveInvalidXMLChars("plain\r\n"), "plain\r\n");
}

TEST(XmlDocument, EncodingsLoadAndWindows1251IsTheDefaultForSaving) {
  for (const char* name : {"options-1251.xml", "options-utf8.xml", "options-utf16.xml"}) {
    IXMLDocument doc = LoadXMLFile(TestSupport::FixturePath(std::string("options/") + name));
    EXPECT_EQ(doc->DocumentElement().Attribute("Caption"), "Калор «сметы»") << name;
    EXPECT_EQ(doc->DocumentElement().ChildElements().size(), 3u) << name;  // blank text is dropped
    EXPECT_EQ(doc->DocumentElement().ChildNodes().size(), 3u) << name;
  }
  IXMLDocument fresh = Platform::Xml::TDocument::Create();
  fresh->CreateDocumentElement("Options").SetAttribute("Name", "Ёлка");
  fresh->SetEncoding("windows-1251");
  std::string bytes = fresh->SaveToBytes(true);
  EXPECT_NE(bytes.find("encoding=\"windows-1251\""), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\xA8\xEB\xEA\xE0"), std::string::npos) << bytes;  // "Ёлка" in 1251
  Rtl::TStringStream stream(bytes);
  IXMLDocument back = LoadXMLStream(stream, "");
  EXPECT_EQ(back->DocumentElement().Attribute("Name"), "Ёлка");
  Rtl::TStringStream hinted(std::string("<r a=\"\xC6\"/>"));
  EXPECT_EQ(LoadXMLStream(hinted, "windows-1251")->DocumentElement().Attribute("a"), "Ж");
}

// A loaded document is saved in the encoding it declares (Wine's parser wrote UTF-8 under a
// windows-1251 declaration), whatever the system's code page.
TEST(XmlDocument, ALoadedDocumentIsSavedInItsDeclaredEncoding) {
  const struct {
    const char* File;
    const char* Encoding;
    std::string Caption;  // "Калор" as the encoding writes it
  } cases[] = {
      {"options-1251.xml", "windows-1251", "\xCA\xE0\xEB\xEE\xF0"},
      {"options-utf8.xml", "UTF-8", "\xD0\x9A\xD0\xB0\xD0\xBB\xD0\xBE\xD1\x80"},
      {"options-utf16.xml", "UTF-16", std::string("\x1A\x04\x30\x04\x3B\x04\x3E\x04\x40\x04", 10)},
  };
  for (const auto& c : cases) {
    IXMLDocument doc = LoadXMLFile(TestSupport::FixturePath(std::string("options/") + c.File));
    EXPECT_EQ(doc->Encoding(), c.Encoding) << c.File;
    doc->DocumentElement().SetAttribute("Added", "Ёж");
    const std::string bytes = doc->SaveToBytes(true);
    EXPECT_NE(bytes.find(c.Caption), std::string::npos) << c.File;
    Rtl::TStringStream stream(bytes);
    IXMLDocument back = LoadXMLStream(stream, "");
    EXPECT_EQ(back->DocumentElement().Attribute("Caption"), "Калор «сметы»") << c.File;
    EXPECT_EQ(back->DocumentElement().Attribute("Added"), "Ёж") << c.File;
  }
}
