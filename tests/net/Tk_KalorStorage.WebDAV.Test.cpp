// PROPFIND listings and the read-only WebDAV storage against the tests' Apache.
#include "Modules/TarvelKalor/Common/Tk_KalorStorage.WebDAV.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "TestServers.h"
#include "lib/Common/Common.Net.WebDAV.h"
#include "lib/Common/Common.Net.WinInet.h"
#include "lib/Common/Common.XMLUtils.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "platform/Platform.Shell.h"
#include "support/TestSupport.h"

using namespace Tk_KalorStorage::WebDAV;
using namespace Tk_KalorStorage::Types;
using namespace TestServers;
using Common::Net::WebDAV::ExecutePropFind;
using Common::Net::WinInet::EHttpStatusException;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

const std::string kEstimates = "/dav/%D0%A1%D0%BC%D0%B5%D1%82%D1%8B%202026/";  // "Сметы 2026"

// What a listing holds: description -> kind ("folder", "external", or the document type).
std::map<std::string, std::string> Kinds(const TKalorStorageEntries& entries) {
  std::map<std::string, std::string> kinds;
  for (const auto& e : entries) {
    std::string kind = "external";
    if (dynamic_cast<TFolder*>(e.get())) kind = "folder";
    if (auto* doc = dynamic_cast<TDocument*>(e.get())) kind = Tk::Types::DocTypeName(doc->DocType());
    kinds[e->GetDescription()] = kind;
  }
  return kinds;
}

template <class T>
std::shared_ptr<T> Find(const TKalorStorageEntries& entries, const std::string& description) {
  for (const auto& e : entries)
    if (e->GetDescription() == description) return std::dynamic_pointer_cast<T>(e);
  return nullptr;
}

struct TStorageFixture {
  TWebDAVConnection connection;
  std::unique_ptr<TWebDAVReadOnlyKalorStorage> storage;
  explicit TStorageFixture(const std::string& address) {
    connection.SetCaption("Тестовое хранилище");
    connection.SetAddress(address);
    storage = std::make_unique<TWebDAVReadOnlyKalorStorage>(connection);
  }
};

std::string Read(const std::function<void(Rtl::TStream&)>& read) {
  Rtl::TStringStream data;
  read(data);
  return data.DataString();
}

}  // namespace

TEST(PropFindOnServer, ListsTheCollectionAndItsMembersWithNamesSizesAndDates) {
  auto listing = ExecutePropFind(HttpUrl(kEstimates));
  ASSERT_EQ(8, listing->EntryCount()) << "the folder itself and its seven members, not their children";
  std::map<std::string, const Common::Net::WebDAV::TPropFindEntry*> byName;
  for (const auto& e : listing->Entries()) byName[e->EntryName()] = e.get();
  ASSERT_TRUE(byName.count("Сметы 2026") && byName.count("Вложенная папка") && byName.count("readme.txt"));
  EXPECT_TRUE(byName["Сметы 2026"]->IsContainer());
  EXPECT_TRUE(byName["Вложенная папка"]->IsContainer());
  EXPECT_FALSE(byName["readme.txt"]->IsContainer());
  EXPECT_EQ(14, byName["readme.txt"]->ContentSize());
  EXPECT_EQ("HTTP/1.1 200 OK", byName["readme.txt"]->Status());
  EXPECT_GT(byName["readme.txt"]->ChangeDate(), 46000.0) << "Apache's RFC 1123 date is read";
}

TEST(PropFindOnServer, BrokenAnswersFailClearlyAndRedirectsAreReported) {
  using namespace Common::XMLUtils;
  EXPECT_ANY_THROW(ExecutePropFind(HttpUrl("/bad/nph-notxml")));
  EXPECT_EQ(0, ExecutePropFind(HttpUrl("/bad/nph-noresponses"))->EntryCount());
  EXPECT_THROW(ExecutePropFind(HttpUrl("/bad/nph-nohref")), EXMLNodeNotFound);
  EXPECT_THROW(ExecutePropFind(HttpUrl("/bad/nph-badescape")), Rtl::EConvertError);
  EXPECT_THROW(ExecutePropFind(HttpUrl("/bad/nph-huge")), Rtl::EWriteError);
  EXPECT_ANY_THROW(ExecutePropFind(HttpUrl("/bad/echo"))) << "an answer that is not a multistatus";
  try {
    ExecutePropFind(HttpUrl("/moved/"));
    FAIL() << "a redirect is not a listing";
  } catch (const EHttpStatusException& e) {
    EXPECT_EQ(302, e.StatusCode);
  }
}

TEST(WebDAVStorage, ListsFoldersDocumentsByTypeAndForeignFilesWithoutTheFolderItself) {
  // The address as a user writes it (capital escapes); Apache answers with small ones.
  TStorageFixture f(HttpUrl(kEstimates));
  const TKalorStorageEntries entries = f.storage->LoadChildItems();
  const std::map<std::string, std::string> expected = {
      {"Вложенная папка", "folder"},  {"Объект №1.kal", "sdtKalor"}, {"Прайс лист.cen", "sdtCennik"},
      {"bad type.kal", "external"},  {"type 11.kal", "external"},   {"readme.txt", "external"},
      {"setup.exe", "external"},
  };
  EXPECT_EQ(expected, Kinds(entries));
  auto sub = Find<TFolder>(entries, "Вложенная папка");
  ASSERT_TRUE(sub);
  EXPECT_THAT(sub->Url(), StartsWith(HttpUrl("/dav/")));
  EXPECT_EQ('/', sub->Url().back());
  EXPECT_EQ((std::map<std::string, std::string>{{"x.txt", "external"}}), Kinds(sub->LoadChildItems()));
  EXPECT_GT(sub->GetDateChange(), 46000.0);
  EXPECT_EQ(sub->GetDateCreate(), sub->GetDateChange());

  const auto root = TStorageFixture(HttpUrl("/dav")).storage->LoadChildItems();
  const auto rootKinds = Kinds(root);
  EXPECT_EQ("folder", rootKinds.at("Сметы 2026"));
  EXPECT_EQ("folder", rootKinds.at("empty folder"));
  EXPECT_EQ("external", rootKinds.at("plain.txt"));
  EXPECT_EQ(0u, rootKinds.count("dav")) << "the folder itself, also without its slash";
}

TEST(WebDAVStorage, DocumentsAreReadAndOpenedReadOnlyAndAMissingOneIsNotFound) {
  TStorageFixture f(HttpUrl(kEstimates));
  const TKalorStorageEntries entries = f.storage->LoadChildItems();
  auto doc = Find<TDocument>(entries, "Объект №1.kal");
  ASSERT_TRUE(doc);
  EXPECT_EQ("estimate 1", Read([&](Rtl::TStream& s) { doc->ReadData(s); }));
  EXPECT_EQ(Tk::Types::sdtCennik, Find<TDocument>(entries, "Прайс лист.cen")->GetProperties().DocType);
  EXPECT_EQ("", Find<TDocument>(entries, "Прайс лист.cen")->GetProperties().Attribs.ObjName);

  Rtl::TStringStream data("prefix:");
  data.SetPosition(7);
  auto opened = doc->OpenAndLockData(data);
  EXPECT_EQ("prefix:estimate 1", data.DataString());
  EXPECT_EQ(7, data.Position()) << "the caller reads from where it was";
  EXPECT_TRUE(opened->ReadOnly());
  EXPECT_EQ("", opened->ReadOnlyOpenPromt());
  EXPECT_EQ(doc, opened->GetDocument());
  try {
    opened->Save(doc->GetProperties(), data);
    FAIL();
  } catch (const Rtl::Exception& e) {
    EXPECT_EQ("Попытка сохранить ReadOnly документ", e.Message());
  }

  // the file goes from the server after the listing
  const std::string onDisk = TestSupport::Join(TestSupport::Join(DavFolder(), "Сметы 2026"), "Объект №1.kal");
  const std::string aside = onDisk + ".aside";
  ASSERT_TRUE(Platform::Files::MoveReplacing(onDisk, aside));
  try {
    Rtl::TMemoryStream sink;
    doc->OpenAndLockData(sink);
    ADD_FAILURE() << "the document is gone";
  } catch (const EKalorStorageError& e) {
    EXPECT_EQ("Элемент \"Объект №1.kal\" не найден", e.Message());
    ASSERT_NE(nullptr, dynamic_cast<const EHttpStatusException*>(e.InnerException()));
    EXPECT_EQ(404, dynamic_cast<const EHttpStatusException*>(e.InnerException())->StatusCode);
  }
  ASSERT_TRUE(Platform::Files::MoveReplacing(aside, onDisk));
}

TEST(WebDAVStorage, EveryWriteIsRefusedAndFindEntryIsNotOffered) {
  TStorageFixture f(HttpUrl(kEstimates));
  const TKalorStorageEntries entries = f.storage->LoadChildItems();
  auto doc = Find<TDocument>(entries, "Объект №1.kal");
  auto folder = Find<TFolder>(entries, "Вложенная папка");
  Rtl::TMemoryStream data;
  const std::function<void()> writes[] = {
      [&] { doc->Rename("x"); },
      [&] { doc->Delete(); },
      [&] { doc->MoveTo(*folder); },
      [&] { folder->SetProperties({}); },
      [&] { folder->CreateFolder("x"); },
      [&] { folder->CreateDocument("x", TTkDocCommonProperties{}, data); },
      [&] { folder->CreateExternalDocument("x", data); },
  };
  for (const auto& write : writes) {
    try {
      write();
      ADD_FAILURE() << "a write went through";
    } catch (const EKalorStorageError& e) {
      EXPECT_THAT(e.Message(), ::testing::AnyOf("Документ \"Объект №1.kal\" доступен только для чтения",
                                                 "Документ \"Вложенная папка\" доступен только для чтения"));
    }
  }
  try {
    folder->FindEntry("x.txt");
    FAIL();
  } catch (const Rtl::Exception& e) {
    EXPECT_EQ("TFolder.FindEntry не реализовано", e.Message());
  }
  EXPECT_TRUE(folder->GetHasSubItems());
  EXPECT_EQ(TFolderProperties{}, folder->GetProperies());
  EXPECT_TRUE(f.storage->IsReadOnly());
  EXPECT_EQ(18, f.storage->RootImageIndex());
  EXPECT_EQ(15, f.storage->RootLargeImageIndex());
  EXPECT_EQ(2, f.storage->RootTileImageIndex());
  EXPECT_EQ(-1, f.storage->GetImageIndex(3));
  EXPECT_EQ("Тестовое хранилище", f.storage->RootDisplayName());
}

TEST(WebDAVStorage, APrivateFolderNeedsTheCredentialsOfItsAddressAndNoMessageShowsThem) {
  // (a host no other test gave credentials to: the platform's client keeps them per host)
  const std::string plain = HttpUrl("/dav/private/", "127.0.0.2");
  try {
    TStorageFixture(plain).storage->LoadChildItems();
    FAIL() << "listed without credentials";
  } catch (const EHttpStatusException& e) {
    EXPECT_EQ(401, e.StatusCode);
    EXPECT_EQ("Ошибка получении дочерних элементов по ссылке\r\n" + plain + "\r\nТекст ошибки: 401: Unauthorized",
              e.Message());
  }

  const std::string port = std::to_string(Servers().Http);
  const std::string withLogin = "http://reader:Reader-Pass-7@127.0.0.1:" + port + "/dav/private/";
  TStorageFixture f(withLogin);
  const TKalorStorageEntries entries = f.storage->LoadChildItems();
  EXPECT_EQ("sdtObjKalor", Kinds(entries).at("secret.kal"));
  for (const auto& e : entries) EXPECT_THAT(dynamic_cast<TEntry&>(*e).Url(), ::testing::Not(HasSubstr("Pass")));
  // the folder's own entry has no credentials in its URL, so it is not recognised as itself
  EXPECT_EQ("folder", Kinds(entries).at("private"));

  const std::string wrong = "http://reader:Wrong-Pass-5@127.0.0.2:" + port + "/dav/private/";
  try {
    TStorageFixture(wrong).storage->LoadChildItems();
    FAIL();
  } catch (const EHttpStatusException& e) {
    EXPECT_THAT(e.Message(), HasSubstr("http://127.0.0.2:" + port + "/dav/private/"));
    EXPECT_THAT(e.Message() + e.Request, ::testing::Not(HasSubstr("Wrong-Pass-5")));
  }
}

TEST(WebDAVStorage, AnUnreachableServerAndAnEmptyAnswerAreErrors) {
  Platform::TScopedOverride<Platform::Http::TTimeouts> quick(Platform::Http::gTimeouts, {3000, 3000});
  EXPECT_THROW(TStorageFixture(HttpUrl("/bad/nph-noresponses")).storage->LoadChildItems(), EKalorStorageError);
  try {
    TStorageFixture("http://127.0.0.1:1/dav/").storage->LoadChildItems();
    FAIL();
  } catch (const Common::Net::WinInet::EWinInetException& e) {
    EXPECT_THAT(e.Message(), StartsWith("Ошибка получении дочерних элементов по ссылке\r\nhttp://127.0.0.1:1/dav/\r\n"));
  } catch (const Rtl::Exception& e) {
    EXPECT_EQ("Ошибка при подключении к серверу", e.Message()) << "the connection failure, unchanged";
  }
}

TEST(WebDAVStorage, EditLeavesAReadOnlyCopyInTheTemporaryFolderAndStartsNoProgram) {
  TestSupport::TTempDir temp;
  Platform::TScopedOverride<std::string> tempFolder(Platform::Folders::gTempFolder, temp.Path());
  std::vector<std::string> opened;
  Platform::TScopedOverride<std::function<void(const std::string&)>> open(
      Platform::Shell::gOpenDocument, [&](const std::string& path) { opened.push_back(path); });

  TStorageFixture f(HttpUrl(kEstimates));
  const TKalorStorageEntries entries = f.storage->LoadChildItems();
  auto readme = Find<TExternalDocument>(entries, "readme.txt");
  ASSERT_TRUE(readme);
  readme->Edit();
  readme->Edit();  // the second replaces the read-only first
  const std::string copy = temp.File("readme.txt");
  EXPECT_EQ(copy, readme->EditCopyPath());
  EXPECT_EQ("foreign file\r\n", TestSupport::ReadFile(copy));
  EXPECT_FALSE(Platform::Files::CheckNotReadOnly(copy));
  EXPECT_EQ((std::vector<std::string>{copy, copy}), opened);

  auto program = Find<TExternalDocument>(entries, "setup.exe");
  ASSERT_TRUE(program);
  program->Edit();
  EXPECT_TRUE(Platform::Files::FileExists(temp.File("setup.exe")));
  EXPECT_EQ(2u, opened.size()) << "executable content is not started";
}

TEST(WebDAVStorage, ReferencesBecomeUrlsOfTheAddressServer) {
  struct TCase {
    const char* address;
    const char* reference;
    const char* url;
  } cases[] = {
      {"http://srv/dav/", "/dav/a.xls", "http://srv/dav/a.xls"},
      {"http://srv:8080/dav/?x=1", "/dav/a.xls", "http://srv:8080/dav/a.xls"},
      {"https://user:pw@Srv/dav/", "/dav/Sub/", "https://srv/dav/Sub/"},
      {"srv/dav", "/dav/a", "http://srv/dav/a"},
      {"http://srv/dav/", "http://other/x.doc", "http://other/x.doc"},
      {"http://srv/dav/", "HTTPS://other/x.doc", "HTTPS://other/x.doc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(c.url, TStorageFixture(c.address).storage->MakeAbsoluteUrl(c.reference));
  }
}

TEST(WebDAVStorage, TheFactoryServesRegisteredClassesAndTheirDescendants) {
  TWebDAVReadOnlyKalorStorage::RegisterSelf();
  EXPECT_THROW(TWebDAVReadOnlyKalorStorage::RegisterSelf(), Rtl::EDuplicateKey);
  TWebDAVConnection plain;
  plain.SetAddress(HttpUrl("/dav/"));
  auto storage = TKalorStorageFactory::CreateStorage(plain);
  ASSERT_TRUE(dynamic_cast<TWebDAVReadOnlyKalorStorage*>(storage.get()));
  EXPECT_EQ(&plain, &storage->Connection());
  EXPECT_EQ("folder", Kinds(storage->LoadChildItems()).at("Сметы 2026"));

  TTarvelKalorRuKalorStorage::RegisterSelf();
  TTarvelKalorRuKalorStorage::TConnection vendor;
  EXPECT_TRUE(TKalorStorageFactory::CreateStorage(vendor)) << "a descendant's connection is served";
  TTarvelKalorRuKalorStorage direct(vendor);
  EXPECT_EQ(&Tk_Storage::Types::ClassOf<TTarvelKalorRuKalorStorage::TConnection>(),
            &TTarvelKalorRuKalorStorage::ConnectionClass());
}
