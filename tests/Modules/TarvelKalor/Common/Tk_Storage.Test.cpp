/*
 * Tests the storage connection classes, their registry, the text form of document locations, and
 * the connection pool that loads and saves connections in the client's options file. Folder and
 * web connections report a class ID, a display name and supported storage kinds, and their usages
 * are cut to those kinds. TConnectionsFactory finds registered classes by exact class ID and
 * creates connections from them. The Pool fixture gives each test a client environment, empty
 * command-line arguments and the registered start-up classes. The last tests check that a save
 * rewrites only the connections the pool changed and keeps everything else in the file.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Modules/TarvelKalor/Common/Tk_KalorStorage.WebDAV.h"
#include "Modules/TarvelKalor/Common/Tk_Storage.ConnectionPool.h"
#include "Modules/TarvelKalor/Common/Tk_Storage.FileSystemConnection.h"
#include "lib/Common/Common.Config.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Process.h"
#include "platform/Platform.Xml.h"
#include "rtl/Rtl.Text.h"
#include "support/ClientEnvironment.h"
#include "support/TestSupport.h"
#include "sysinfo/SysInfo.Core.Kalor7.h"

using namespace Tk_Storage::Types;
using Tk_KalorStorage::WebDAV::TTarvelKalorRuKalorStorage;
using Tk_KalorStorage::WebDAV::TWebDAVConnection;
using Tk_Storage::ConnectionPool::TConnectionsPool;
using Tk_Storage::FileSystemConnection::TFileSystemConnection;

namespace {

// Registers the folder and WebDAV units; afterwards TK.WebDAV.ReadOnly is still not found while
// TK.TarvelKalor.Ru.KalorDocs is, as the Registry test shows.
void RegisterStartUpClasses() {
  Tk_Storage::FileSystemConnection::RegisterUnit();
  Tk_KalorStorage::WebDAV::RegisterUnit();
}

// Builds an unconnected folder connection; an empty caption lets the pool assign its numbered
// default.
std::unique_ptr<TFileSystemConnection> Folder(const std::string& address, const std::string& caption = "") {
  auto c = std::make_unique<TFileSystemConnection>();
  c->SetAddress(address);
  c->SetCaption(caption);
  return c;
}

TEST(Connections, ANewFolderConnection) {
  TFileSystemConnection a, b;
  // A new folder connection is used for Kalor only, with the recycle bin off.
  EXPECT_EQ(a.GetUsages(), TStorageKinds{TStorageKind::Kalor});
  EXPECT_FALSE(a.UseRecycleBin());
  // The instance UID is 32 uppercase hexadecimal characters and differs between instances.
  EXPECT_EQ(a.InstanceUID().size(), 32u);
  EXPECT_EQ(a.InstanceUID().find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(a.InstanceUID(), b.InstanceUID());
  EXPECT_EQ(a.ClassID(), "TK.Files");
  EXPECT_EQ(a.Class().DisplayName(), "Папка");
  EXPECT_EQ(a.Class().SupportedKinds(), AllStorageKinds());
  EXPECT_FALSE(a.Class().LoginDlgRequired());
  EXPECT_TRUE(a.CanUseRecycleBin());
  // The field is set directly to show that UseRecycleBin also needs Kalor among the usages.
  a.FUseRecycleBin = true;
  a.SetUsages({TStorageKind::NormBase});
  EXPECT_FALSE(a.UseRecycleBin()) << "without Kalor there is no recycle bin";
  EXPECT_FALSE(a.CanUseRecycleBin());
  // The usages are cut to what the class supports.
  TWebDAVConnection web;
  web.SetUsages(AllStorageKinds());
  EXPECT_EQ(web.GetUsages(), TStorageKinds{TStorageKind::Kalor});
}

TEST(Connections, FolderConnectCreatesTheFolder) {
  TestSupport::TTempDir dir;
  // Two folder levels that do not exist yet.
  auto c = Folder(TestSupport::Join(TestSupport::Join(dir.Path(), "a"), "b"));
  // Connect creates the whole path, and connecting again later keeps the files already inside.
  c->Connect("", "");
  EXPECT_TRUE(c->GetConnected());
  EXPECT_TRUE(Platform::Files::DirectoryExists(c->GetAddress()));
  TestSupport::WriteFile(TestSupport::Join(c->GetAddress(), "kept.txt"), "x");
  c->Disconnect();
  c->Connect("", "");
  EXPECT_EQ(TestSupport::ReadFile(TestSupport::Join(c->GetAddress(), "kept.txt")), "x");
  TestSupport::WriteFile(dir.File("file"), "x");
  // A path below a regular file cannot become a folder, so Connect throws EOSError and the
  // connection stays disconnected.
  auto bad = Folder(TestSupport::Join(dir.File("file"), "sub"));
  EXPECT_THROW(bad->Connect("", ""), Rtl::EOSError);
  EXPECT_FALSE(bad->GetConnected());
}

TEST(Connections, WebStorageConnections) {
  TTarvelKalorRuKalorStorage::TConnection vendor;
  EXPECT_EQ(vendor.ClassID(), "TK.TarvelKalor.Ru.KalorDocs");
  EXPECT_EQ(vendor.Class().DisplayName(), std::string("Данные с ") + Common::Config::VendorDomain);
  vendor.Connect("user", "secret");
  EXPECT_TRUE(vendor.GetConnected());
  vendor.Disconnect();
  EXPECT_FALSE(vendor.GetConnected());
  TWebDAVConnection plain;
  EXPECT_EQ(plain.ClassID(), "TK.WebDAV.ReadOnly");
  EXPECT_THROW(plain.Class().DisplayName(), Rtl::EAssertionFailed) << "the class has no display name of its own";
}

TEST(Connections, Registry) {
  RegisterStartUpClasses();
  // Lookup returns the class object itself, the same one ClassOf gives for the type.
  EXPECT_EQ(TConnectionsFactory::FindByClassID("TK.Files", false), &ClassOf<TFileSystemConnection>());
  // Class IDs match only with exact case, unlike the document locations below.
  EXPECT_EQ(TConnectionsFactory::FindByClassID("tk.files", false), nullptr);
  EXPECT_EQ(TConnectionsFactory::FindByClassID("TK.WebDAV.ReadOnly", false), nullptr) << "not registered at start-up";
  // A try block is used so the message text can be checked; FAIL marks the case where nothing was
  // thrown.
  try {
    TConnectionsFactory::FindByClassID("TK.None", true);
    FAIL();
  } catch (const TConnectionsFactory::Exception& e) {
    EXPECT_STREQ(e.what(), "Класс источника данных с идентификатором \"TK.None\" не зарегистрирован");
  }
  // With true the lookup throws when the class is absent, so the result is used without a null
  // check.
  auto created = TConnectionsFactory::FindByClassID("TK.TarvelKalor.Ru.KalorDocs", true)->Create();
  EXPECT_NE(dynamic_cast<TTarvelKalorRuKalorStorage::TConnection*>(created.get()), nullptr);
}

TEST(Locations, TextEqualityAndPaths) {
  auto a = TDocumentLocation::Make("TK.Files", "C:\\Data", "Sub");
  // Equality ignores the case of the class ID and paths, and a trailing backslash on the base
  // address.
  EXPECT_TRUE(a == TDocumentLocation::Make("tk.files", "c:\\data\\", "sub"));
  // A trailing backslash on the local path does count.
  EXPECT_FALSE(a == TDocumentLocation::Make("TK.Files", "C:\\Data", "Sub\\"));
  EXPECT_FALSE(a == TDocumentLocation::Make("TK.Files", "C:\\Other", "Sub"));
  // With true as the second argument, the base addresses are not compared.
  EXPECT_TRUE(a.IsEqual(TDocumentLocation::Make("TK.Files", "C:\\Other", "Sub"), true));

  auto spaced = TDocumentLocation::Make("TK.Files", "C:\\Мои данные", "");
  // Pairs are joined by semicolons, a pair holding a space is quoted as a whole, and an empty
  // LocalPath is left out.
  EXPECT_EQ(spaced.ToString(), "ConnectionClassId=TK.Files;\"BaseAddress=C:\\Мои данные\"");
  auto back = TDocumentLocation::FromString(spaced.ToString());
  EXPECT_EQ(back.ConnectionClassId, "TK.Files");
  EXPECT_EQ(back.BaseAddress, "C:\\Мои данные");
  EXPECT_EQ(back.LocalPath, "");
  auto quoted = TDocumentLocation::Make("X", "a\"b;c", "p");
  // Inside a quoted pair a quote is doubled, and the semicolon inside the quotes does not split
  // the pair, as the round trip shows.
  EXPECT_EQ(quoted.ToString(), "ConnectionClassId=X;\"BaseAddress=a\"\"b;c\";LocalPath=p");
  EXPECT_EQ(TDocumentLocation::FromString(quoted.ToString()).BaseAddress, "a\"b;c");
  // Keys match in any case, and whitespace also separates pairs.
  EXPECT_EQ(TDocumentLocation::FromString("localpath=x  CONNECTIONCLASSID=Y").ConnectionClassId, "Y");

  // A location with no local path counts as empty, even with a class and a base address.
  EXPECT_TRUE(TDocumentLocation::Make("TK.Files", "C:\\Data", "").IsEmpty());
  EXPECT_FALSE(a.IsEmpty());
  struct {
    const char *Base, *Local, *Full;
  } paths[] = {{"C:\\Data\\", "\\Sub", "C:\\Data\\Sub"}, {"C:\\Data", "Sub", "C:\\Data\\Sub"},
               {"C:\\Data\\", "Sub", "C:\\Data\\Sub"},   {"C:\\Data", "\\Sub", "C:\\Data\\Sub"},
               {"", "Sub", "Sub"},                      {"C:\\Data", "", "C:\\Data"}};
  // FullPath joins base and local with exactly one backslash whether either, both or neither side
  // has one, and an empty side gives just the other.
  for (const auto& p : paths) EXPECT_EQ(TDocumentLocation::Make("", p.Base, p.Local).FullPath(), p.Full) << p.Base << p.Local;
}

class Pool : public ::testing::Test {
protected:
  // Registered in the constructor so each pool load can resolve the folder and web classes.
  Pool() { RegisterStartUpClasses(); }
  // The options file the pool reads and writes.
  std::string File() const { return SysInfo::Core::Kalor7::TKalor7Information::Class().ConnectionOptionsFilename(); }
  TestSupport::TClientEnvironment Env;
  // Replaces the command-line arguments with an empty list for the test's lifetime.
  Platform::Process::ScopedCommandLineArgs Args{{}};
};

// A document as indented lines of element names with their attributes in document order.
std::string Describe(const std::string& file) {
  auto doc = Platform::Xml::TDocument::Create();
  doc->LoadFromFile(file);
  std::string text;
  std::function<void(const Platform::Xml::TNode&, int)> walk = [&](const Platform::Xml::TNode& node, int depth) {
    text += std::string(static_cast<std::size_t>(depth), ' ') + node.Name();
    for (const auto& name : node.AttributeNames()) text += " " + name + "=" + node.Attribute(name).value_or("");
    text += "\n";
    for (const auto& child : node.ChildElements()) walk(child, depth + 1);
  };
  walk(doc->DocumentElement(), 0);
  return text;
}

TEST_F(Pool, AMissingFileAndAFreshSave) {
  TConnectionsPool pool;
  // Loading a file that does not exist leaves the pool empty and reports that there is no file.
  pool.LoadFromOptionsStorage(false);
  EXPECT_FALSE(pool.OptionsFileExists());
  EXPECT_TRUE(pool.Connections().empty());
  // A save of an empty pool still writes Connections, NBTemplateLocation and RegionInfo; with no
  // region known, RegionInfo holds the name Нет данных and short code -1.
  pool.SaveToOptionsStorage();
  auto doc = Platform::Xml::TDocument::Create();
  doc->LoadFromFile(File());
  EXPECT_NE(TestSupport::ReadFile(File()).find("encoding=\"windows-1251\""), std::string::npos);
  auto root = doc->DocumentElement();
  EXPECT_TRUE(root.SelectSingleNode("Connections"));
  EXPECT_TRUE(root.SelectSingleNode("NBTemplateLocation"));
  auto region = root.SelectSingleNode("RegionInfo");
  ASSERT_TRUE(region);
  EXPECT_EQ(region.Attribute("Name"), "Нет данных");
  EXPECT_EQ(region.Attribute("ShortCode"), "-1");
}

TEST_F(Pool, CaptionsFindingAndTheStoredForm) {
  TConnectionsPool pool;
  pool.AddConnection(Folder("C:\\One"));
  pool.AddConnection(Folder("C:\\Two"));
  // Folders without a caption are named Папка with a number.
  EXPECT_EQ(pool.Connections()[0]->Caption(), "Папка 1");
  EXPECT_EQ(pool.Connections()[1]->Caption(), "Папка 2");
  pool.DeleteConnection(pool.Connections()[0]);
  pool.AddConnection(Folder("c:\\data\\", "Данные"));
  EXPECT_EQ(pool.Connections()[1]->Caption(), "Данные");
  pool.AddConnection(Folder("C:\\Three"));
  // Before the add the pool holds C:\Two (Папка 2) and Данные, two folders, so the new one is
  // numbered 3 even though Папка 3 was never used.
  EXPECT_EQ(pool.Connections()[2]->Caption(), "Папка 3") << "counts the other folders, not unique";
  // Addresses match regardless of case and a trailing backslash, while class IDs must match
  // exactly.
  EXPECT_EQ(pool.FindConnection("TK.Files", "C:\\Data"), pool.Connections()[1]);
  EXPECT_EQ(pool.FindConnection("tk.files", "C:\\Data"), nullptr);
  // Without an address, the first connection of the class is returned.
  EXPECT_EQ(pool.FindConnection("TK.Files"), pool.Connections()[0]);
  // A known connection shows its caption and the local path; an unknown one shows the class ID and
  // the full path.
  EXPECT_EQ(pool.GetLocationDisplayName(TDocumentLocation::Make("TK.Files", "C:\\Data", "Сметы")), "Данные: Сметы");
  EXPECT_EQ(pool.GetLocationDisplayName(TDocumentLocation::Make("TK.X", "C:\\Y", "Z")), "TK.X: C:\\Y\\Z");
  TTarvelKalorRuKalorStorage::AddConnectionToPool(pool);
  // After the swap the order is Данные, Папка 2, Папка 3 and the web connection, saved as
  // Connection_1 to Connection_4.
  pool.ConnectionExchange(0, 1);
  pool.SaveToOptionsStorage();

  auto doc = Platform::Xml::TDocument::Create();
  doc->LoadFromFile(File());
  auto first = doc->DocumentElement().SelectSingleNode("Connections/Connection_1");
  ASSERT_TRUE(first);
  // A folder connection writes these attributes in this order.
  EXPECT_EQ(first.AttributeNames(),
            (std::vector<std::string>{"Address", "InstanceUID", "Caption", "Usages", "UseRecycleBin", "ClassID"}));
  // The address is stored as it was given, with its case and trailing backslash.
  EXPECT_EQ(first.Attribute("Address"), "c:\\data\\");
  EXPECT_EQ(first.Attribute("Usages"), "Kalor");
  EXPECT_EQ(first.Attribute("UseRecycleBin"), "False");
  auto web = doc->DocumentElement().SelectSingleNode("Connections/Connection_4");
  ASSERT_TRUE(web);
  EXPECT_EQ(web.Attribute("ClassID"), "TK.TarvelKalor.Ru.KalorDocs");
  EXPECT_EQ(web.Attribute("Caption"), Common::Config::WebStorageHost);
  // The web connection writes no address, and its caption is the web storage host.
  EXPECT_FALSE(web.Attribute("Address"));

  TConnectionsPool loaded;
  loaded.LoadFromOptionsStorage(false);
  ASSERT_EQ(loaded.Connections().size(), 4u);
  EXPECT_EQ(loaded.Connections()[0]->Caption(), "Данные");
  // The instance UID stored on save is read back unchanged.
  EXPECT_EQ(loaded.Connections()[0]->InstanceUID(), pool.Connections()[0]->InstanceUID());
  EXPECT_EQ(loaded.Connections()[3]->ClassID(), "TK.TarvelKalor.Ru.KalorDocs");
  EXPECT_EQ(loaded.Connections()[3]->GetUsages(), TStorageKinds{TStorageKind::Kalor});
}

TEST_F(Pool, UnknownClassesAndMissingValuesOnLoad) {
  // The client writes its files in windows-1251.
  TestSupport::WriteFile(File(), Rtl::Utf8ToBytes("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Options Version=\"1.0\"><Connections>"
                                 "<Connection_5 ClassID=\"TK.Unknown\" Caption=\"x\"/>"
                                 "<Connection_7 ClassID=\"TK.WebDAV.ReadOnly\" Caption=\"y\"/>"
                                 "<Connection_8 ClassID=\"TK.Files\" Address=\"C:\\A\" Usages=\"Nothing\"/>"
                                 "<Connection_9 ClassID=\"TK.Files\" Address=\"C:\\B\" Caption=\"B\"/>"
                                 "</Connections><RegionInfo Name=\"Москва\" ShortCode=\"77\"/></Options>", Rtl::CP_WINDOWS_1251));
  TConnectionsPool pool;
  pool.LoadFromOptionsStorage(false);
  EXPECT_TRUE(pool.OptionsFileExists());
  // TK.Unknown and the unregistered TK.WebDAV.ReadOnly are skipped, leaving Connection_8 and
  // Connection_9.
  ASSERT_EQ(pool.Connections().size(), 2u);
  EXPECT_EQ(pool.Connections()[0]->Caption(), "Папка 1") << "a default caption on load";
  // Usages naming no known kind give an empty set, while a missing value (Connection_9) keeps the
  // default Kalor.
  EXPECT_TRUE(pool.Connections()[0]->GetUsages().Empty()) << "no known kind";
  EXPECT_EQ(pool.Connections()[1]->GetUsages(), TStorageKinds{TStorageKind::Kalor}) << "no value keeps Kalor";
  EXPECT_EQ(pool.StoredRegionInfo().FName, "Москва");
  EXPECT_EQ(pool.StoredRegionInfo().FShortCode, 77);
  std::string uid = pool.Connections()[1]->InstanceUID();
  TConnectionsPool again;
  again.LoadFromOptionsStorage(false);
  EXPECT_NE(again.Connections()[1]->InstanceUID(), uid) << "no stored identity: a fresh one on every load";
  const std::string before = Describe(File());
  pool.SaveToOptionsStorage();
  EXPECT_EQ(Describe(File()), before + " NBTemplateLocation\n")
      << "nothing the pool holds changed: the file keeps all it had (and gets the always-written section)";
}

// The client's file holds more than this program knows: a save keeps all of it and changes
// only the connections the pool changed.
TEST_F(Pool, ASaveKeepsWhatThePoolDoesNotKnow) {
  // The file holds attributes, elements and a connection class this program does not read, so the
  // test can check that a save keeps them.
  TestSupport::WriteFile(File(), Rtl::Utf8ToBytes(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Options Version=\"1.0\" Edition=\"Сетевая\">"
      "<Connections Sort=\"user\">"
      "<Connection_1 ClassID=\"TK.Sql\" Caption=\"База\" Server=\"db\"><Pool Size=\"4\"/></Connection_1>"
      "<Connection_2 ClassID=\"TK.Files\" Address=\"C:\\A\" Caption=\"A\" Color=\"Red\" InstanceUID=\"{1}\"/>"
      "<Connection_3 ClassID=\"TK.Files\" Address=\"C:\\B\" Caption=\"B\" Color=\"Blue\" Description=\"old\"/>"
      "<Connection_4 ClassID=\"TK.Files\" Address=\"C:\\C\" Caption=\"C\"/>"
      "</Connections><Recent><File Name=\"a.tkd\"/></Recent>"
      "<RegionInfo Name=\"Москва\" ShortCode=\"77\" Extra=\"1\"/></Options>",
      Rtl::CP_WINDOWS_1251));
  TConnectionsPool pool;
  pool.LoadFromOptionsStorage(false);
  // The TK.Sql connection is skipped, leaving A, B and C.
  ASSERT_EQ(pool.Connections().size(), 3u);
  pool.Connections()[1]->SetCaption("Б");          // changed: rewritten, its unknown value kept
  pool.DeleteConnection(pool.Connections()[2]);      // deleted: its section goes
  pool.AddConnection(Folder("C:\\New"));            // added: the first free number
  pool.SaveToOptionsStorage();

  // Connection_1 and Connection_2 stay as they were. Connection_3 is rewritten, keeping Color and
  // Description and gaining a new InstanceUID since it had none. Connection_4, C's number once C
  // is deleted, now holds the new folder, whose caption Папка 3 counts A and Б.
  EXPECT_EQ(Describe(File()),
            "Options Version=1.0 Edition=Сетевая\n"
            " Connections Sort=user\n"
            "  Connection_1 ClassID=TK.Sql Caption=База Server=db\n"
            "   Pool Size=4\n"
            "  Connection_2 ClassID=TK.Files Address=C:\\A Caption=A Color=Red InstanceUID={1}\n"
            "  Connection_3 Color=Blue Address=C:\\B InstanceUID=" + pool.Connections()[1]->InstanceUID() +
                " Caption=Б Description=old Usages=Kalor UseRecycleBin=False ClassID=TK.Files\n"
            "  Connection_4 Address=C:\\New InstanceUID=" + pool.Connections()[2]->InstanceUID() +
                " Caption=Папка 3 Usages=Kalor UseRecycleBin=False ClassID=TK.Files\n"
            " Recent\n"
            "  File Name=a.tkd\n"
            " RegionInfo Name=Москва ShortCode=77 Extra=1\n"
            " NBTemplateLocation\n");
  // The program reads back what it wrote, and the unknown class is still skipped.
  TConnectionsPool loaded;
  loaded.LoadFromOptionsStorage(false);
  // TK.Sql is still skipped when the file is read again.
  ASSERT_EQ(loaded.Connections().size(), 3u);
  EXPECT_EQ(loaded.Connections()[1]->Caption(), "Б");
  EXPECT_EQ(loaded.Connections()[2]->GetAddress(), "C:\\New");
}

TEST_F(Pool, ADamagedFileLeavesThePoolAsItWas) {
  TConnectionsPool pool;
  pool.AddConnection(Folder("C:\\Kept"));
  TestSupport::WriteFile(File(), "<Options><Connections>");
  // The damaged file throws during the load, and the pool keeps the connection it held.
  EXPECT_ANY_THROW(pool.LoadFromOptionsStorage(false));
  ASSERT_EQ(pool.Connections().size(), 1u);
  EXPECT_EQ(pool.Connections()[0]->GetAddress(), "C:\\Kept");
  pool.SaveToOptionsStorage();  // starts from an empty document
  TConnectionsPool loaded;
  loaded.LoadFromOptionsStorage(false);
  // The reload finds only C:\Kept, so nothing of the damaged file survived.
  EXPECT_EQ(loaded.Connections().size(), 1u);
}

}  // namespace
