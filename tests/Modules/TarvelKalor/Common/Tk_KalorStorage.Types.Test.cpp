// The storage abstraction: the document properties' text form, folder properties and their
// file, the read-only opened document and the factory with nothing registered.
#include "Modules/TarvelKalor/Common/Tk_KalorStorage.Types.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Modules/TarvelKalor/Common/Tk_KalorStorage.WebDAV.h"
#include "platform/Platform.Files.h"
#include "rtl/Rtl.Text.h"
#include "support/TestSupport.h"

using namespace Tk_KalorStorage::Types;
using namespace Tk::Types;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Serializes through SaveToStream and returns the raw text, so the assertions see the exact bytes
// written.
std::string Saved(const TTkDocCommonProperties& p) {
  Rtl::TStringStream stream;
  p.SaveToStream(stream);
  return stream.DataString();
}

// Starts from a record of another type with a stale ObjName, so the tests show that LoadFromStream
// resets fields to their defaults before reading.
TTkDocCommonProperties Loaded(std::string_view bytes) {
  Rtl::TStringStream stream(bytes);
  TTkDocCommonProperties p = TTkDocCommonProperties::Create(sdtIndexes);
  p.Attribs.ObjName = "left over";
  p.LoadFromStream(stream);
  return p;
}

}  // namespace

TEST(DocProperties, ANewRecordWritesOnlyItsTypeItsNumbersAndTheVersion) {
  const std::string text = Saved(TTkDocCommonProperties::Create(sdtObjKalor));
  // Create writes Revision=0, while loading an empty text yields Revision 1: a new record and a
  // read differ in this default.
  EXPECT_THAT(text, StartsWith("DocType=sdtObjKalor\r\nRevision=0\r\nCrypted=False\r\nSignType=0\r\nKalorumVersion="));
  // the version is the last line: four numbers
  const std::string version = text.substr(text.find("KalorumVersion=") + 15);
  // Three dots mean four numeric parts.
  EXPECT_EQ(3, std::count(version.begin(), version.end(), '.'));
  EXPECT_TRUE(version.size() > 2 && version.substr(version.size() - 2) == "\r\n");
}

TEST(DocProperties, AnEmptyTextGivesTheDefaults) {
  const TTkDocCommonProperties p = Loaded("");
  EXPECT_EQ(sdtKalor, p.DocType);
  EXPECT_EQ(1, p.TKFXData.Revision);
  EXPECT_FALSE(p.TKFXData.Crypted);
  EXPECT_EQ(0, p.TKFXData.SignType);
  EXPECT_EQ("", p.Attribs.ObjName);
}

TEST(DocProperties, EveryFieldSurvivesAndLineBreaksAreWrittenAsCodes) {
  TTkDocCommonProperties p = TTkDocCommonProperties::Create(sdtWorksVolumes);
  // Comment and StgName hold CR LF and Description a lone LF, to show which breaks get encoded.
  p.Attribs = {"L1", "R2", "Объект", "Стройка", "Этап\r\nвторой", "Описание\nв две строки", "Комментарий\r\nпро #1"};
  p.Total = "1 234,56";
  p.TotalDetails = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  p.OsDetails = {"a", "b", "c", "d"};
  p.RegionInfo = {"Москва", "Зона 1"};
  p.TKFXData = {-7, true, 200};
  const std::string text = Saved(p);
  // The text is in the ANSI code page, hence Utf8ToAnsi on the expected lines; CR LF inside a
  // value is written as #13#10 while a literal # is kept.
  EXPECT_THAT(text, HasSubstr(Rtl::Utf8ToAnsi("Attribs.Comment=Комментарий#13#10про #1\r\n")));
  EXPECT_THAT(text, HasSubstr(Rtl::Utf8ToAnsi("Attribs.StgName=Этап#13#10второй\r\n")));
  EXPECT_THAT(text, HasSubstr("Crypted=True\r\n"));

  const TTkDocCommonProperties back = Loaded(text);
  EXPECT_EQ(sdtWorksVolumes, back.DocType);
  EXPECT_EQ(p.Attribs.Comment, back.Attribs.Comment);
  // Description, with only LF, still comes back unchanged.
  EXPECT_EQ(p.Attribs.Description, back.Attribs.Description);
  EXPECT_EQ("Этап#13#10второй", back.Attribs.StgName) << "the stage name keeps the codes";
  EXPECT_EQ("Объект", back.Attribs.ObjName);
  EXPECT_EQ("1 234,56", back.Total);
  // The last value of each positional list comes back in its place, so the field order survives
  // the round trip.
  EXPECT_EQ("9", back.TotalDetails.Sp);
  EXPECT_EQ("d", back.OsDetails.Pr);
  EXPECT_EQ("Зона 1", back.RegionInfo.ZoneName);
  EXPECT_EQ(-7, back.TKFXData.Revision);
  EXPECT_TRUE(back.TKFXData.Crypted);
  EXPECT_EQ(200, back.TKFXData.SignType);
}

TEST(DocProperties, ValuesAreReadByNameInAnyCaseWithTheirDefaultsWhenUnreadable) {
  // The rows cover case-insensitive keys and values, unreadable values keeping their defaults,
  // SignType 258 stored in uint8_t as 2 (258 - 256), a negative Crypted reading as true, the first
  // of two duplicate keys winning, and a leading UTF-8 byte order mark being skipped.
  struct TCase {
    const char* text;
    TKalorDocumentType type;
    int32_t revision;
    bool crypted;
    uint8_t signType;
  } cases[] = {
      {"doctype=SDTCENNIK\r\n", sdtCennik, 1, false, 0},
      {"DocType=sdtNoSuchType\r\nRevision=x\r\nCrypted=yes\r\nSignType=1.5\r\n", sdtKalor, 1, false, 0},
      {"Crypted=TRUE\r\nRevision=12\r\nSignType=258\r\n", sdtKalor, 12, true, 2},
      {"Crypted=-3\r\n", sdtKalor, 1, true, 0},
      {"Crypted=0\r\nRevision=5\r\nRevision=6\r\n", sdtKalor, 5, false, 0},
      {"\xEF\xBB\xBF" "DocType=sdtNBDoc\r\nAttribs.ObjName=a=b\r\n", sdtNBDoc, 1, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TTkDocCommonProperties p = Loaded(c.text);
    EXPECT_EQ(c.type, p.DocType);
    EXPECT_EQ(c.revision, p.TKFXData.Revision);
    EXPECT_EQ(c.crypted, p.TKFXData.Crypted);
    EXPECT_EQ(c.signType, p.TKFXData.SignType);
  }
  EXPECT_EQ("a=b", Loaded("\xEF\xBB\xBF" "Attribs.ObjName=a=b\r\n").Attribs.ObjName) << "everything after the first =";
  EXPECT_EQ("Объект", Loaded(Rtl::Utf8ToAnsi("Attribs.ObjName=Объект\r\n")).Attribs.ObjName) << "the ANSI code page";
}

TEST(FolderProperties, SaveAndLoadKeepTheFieldsAndTheFilesOtherContent) {
  TestSupport::TTempDir temp;
  TFolderProperties p{"Объект", "Стройка", "Этап", "Комментарий \"в кавычках\"", "R-1", "L-2"};
  p.Save(temp.Path());
  TFolderProperties back;
  back.Load(temp.Path());
  EXPECT_EQ(p, back);

  // another program's attribute and element stay; an emptied field leaves no attribute
  const std::string file = FolderPropertiesFile(temp.Path());
  std::string xml = TestSupport::ReadFile(file);
  // 14 is the length of "<KalorumFolder", so the foreign attribute is spliced in right after the
  // element name.
  xml.replace(xml.find("<KalorumFolder"), 14, "<KalorumFolder Extra=\"1\"");
  // The root's self-closing end is replaced so that the root gains a foreign child element.
  xml.replace(xml.rfind("/>"), 2, "><Child/></KalorumFolder>");
  TestSupport::WriteFile(file, xml);
  p.Comment.clear();
  // Saving again must merge into the existing file, keeping the foreign content.
  p.Save(temp.Path());
  const std::string saved = TestSupport::ReadFile(file);
  EXPECT_THAT(saved, HasSubstr("Extra=\"1\""));
  EXPECT_THAT(saved, HasSubstr("<Child/>"));
  EXPECT_THAT(saved, ::testing::Not(HasSubstr("Comment=")));
  back.Load(temp.Path());
  EXPECT_EQ(p, back);

  TestSupport::TTempDir fresh;
  TFolderProperties{}.Save(fresh.Path());
  // A record with all fields empty writes the bare root element with no attributes.
  EXPECT_THAT(TestSupport::ReadFile(FolderPropertiesFile(fresh.Path())), HasSubstr("<KalorumFolder/>"));
}

TEST(FolderProperties, AFolderWithoutTheFileGivesEmptyFieldsAndStaysAsItWas) {
  TestSupport::TTempDir temp;
  TFolderProperties p{"x", "x", "x", "x", "x", "x"};
  p.Load(temp.Path());
  // Load clears the earlier values even though there is no file.
  EXPECT_EQ(TFolderProperties{}, p);
  // The folder stays empty: loading does not create the file.
  EXPECT_TRUE(Platform::Files::FindEntries(temp.Path(), "*").empty());
}

TEST(StorageErrors, TheMessagesNameTheItem) {
  EXPECT_EQ("Элемент не найден", EKalorStorageError::ItemNotFound().Message());
  // The overload that takes a name quotes it inside the message.
  EXPECT_EQ("Элемент \"a.kal\" не найден", EKalorStorageError::ItemNotFound("a.kal").Message());
  EXPECT_EQ("Документ \"a.kal\" уже открыт другим пользователем", EKalorStorageError::DocumentIsLocked("a.kal").Message());
  EXPECT_EQ("Документ \"a.kal\" доступен только для чтения", EKalorStorageError::ItemIsReadOnly("a.kal").Message());
  EKalorStorageFolderPropertiesNotSupported e = EKalorStorageError::FolderPropertiesNotSupported();
  EXPECT_EQ("Свойства у папок не поддерживаются", e.Message());
}

TEST(StorageFactory, WithNothingRegisteredAConnectionHasNoStorage) {
  Tk_KalorStorage::WebDAV::TWebDAVConnection connection;
  connection.SetCaption("Папка на сервере");
  try {
    // CreateStorage has to throw; reaching the next line fails the test.
    TKalorStorageFactory::CreateStorage(connection);
    FAIL() << "no storage class is registered in this program";
  } catch (const TKalorStorageFactory::Exception& e) {
    // The message names both the connection's caption and its class.
    EXPECT_EQ("TKalorStorageClass for \"Папка на сервере\" (class TWebDAVConnection) not registered", e.Message());
  }
}
