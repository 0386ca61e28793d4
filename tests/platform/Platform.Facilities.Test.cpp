#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/Platform.Clock.h"
#include "platform/Platform.CodePages.h"
#include "platform/Platform.Errors.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "platform/Platform.Guid.h"
#include "platform/Platform.Hash.h"
#include "platform/Platform.Locale.h"
#include "platform/Platform.Process.h"
#include "support/FileSecurity.h"
#include "support/TestSupport.h"

using namespace Platform;

// Wine runs with the Russian locale pinned (see cmake/wine-run.sh); the POSIX backend
// answers the Russian defaults. Both give the same formats.
TEST(Locale, TheUsersFormatsAreRussian) {
  Locale::TFormatSettings s = Locale::UserFormatSettings();
  EXPECT_EQ(s.DecimalSeparator, ",");
  EXPECT_EQ(s.DateSeparator, ".");
  EXPECT_EQ(s.ShortDateFormat, "dd.mm.yyyy");
  // Windows' Russian long time is "H:mm:ss"; Wine's is "HH:mm:ss". Both are hours, minutes, seconds.
  EXPECT_TRUE(s.LongTimeFormat == "h:nn:ss" || s.LongTimeFormat == "hh:nn:ss") << s.LongTimeFormat;
}

TEST(Locale, ScopedFormatsAndComparison) {
  Locale::TFormatSettings english;
  english.DecimalSeparator = ".";
  {
    Locale::ScopedFormatSettings pin(english);
    EXPECT_EQ(Locale::FormatSettings().DecimalSeparator, ".");
  }
  EXPECT_EQ(Locale::FormatSettings().DecimalSeparator, ",");
  EXPECT_EQ(Locale::CompareText("КАЛОР", "калор"), 0);
  EXPECT_NE(Locale::CompareStr("КАЛОР", "калор"), 0);
  EXPECT_LT(Locale::CompareText("абв", "абг"), 0);
  EXPECT_GT(Locale::CompareText("Б", "а"), 0);
  EXPECT_EQ(Locale::UpperCase("ёжик Ölz"), "ЁЖИК ÖLZ");
  EXPECT_EQ(Locale::LowerCase("ЁЖИК"), "ёжик");
}

TEST(CodePages, ScopedAnsiCodePage) {
  EXPECT_EQ(CodePages::AnsiCodePage(), 1251u);
  {
    CodePages::ScopedAnsiCodePage pin(866);
    EXPECT_EQ(CodePages::AnsiCodePage(), 866u);
  }
  EXPECT_EQ(CodePages::AnsiCodePage(), 1251u);
  // Bytes the code page leaves undefined keep their number.
  EXPECT_EQ(CodePages::ToUtf16("\x98", 1251), u"\u0098");
}

TEST(Folders, OverridesAndTheSystemsAnswer) {
  auto temp = Folders::TempFolder();
  ASSERT_TRUE(temp);
  EXPECT_EQ(temp->back(), Folders::PathDelimiter());
  {
    Folders::ScopedSpecialFolder desk(Folders::CSIDL_DESKTOPDIRECTORY, "elsewhere");
    EXPECT_EQ(Folders::SpecialFolder(Folders::CSIDL_DESKTOPDIRECTORY), "elsewhere");
  }
  EXPECT_NE(Folders::SpecialFolder(Folders::CSIDL_DESKTOPDIRECTORY), "elsewhere");
  EXPECT_TRUE(Folders::SpecialFolder(Folders::CSIDL_APPDATA).has_value());
  EXPECT_EQ(Folders::SpecialFolder(0x7F), std::nullopt);
}

TEST(Files, WildcardMasksFollowWindowsRules) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  for (const Case& c : std::vector<Case>{{"a.xml", "*.xml", true},
                                         {"A.XML", "*.xml", true},
                                         {"a.xmlx", "*.xml", false},
                                         {"noext", "*.*", true},
                                         {"noext", "*.", true},
                                         {"Файл.txt", "ФАЙЛ.*", true},
                                         {"ab.txt", "?b.txt", true},
                                         {"b.txt", "?b.txt", false},
                                         {"Ж.txt", "?.txt", true}})
    EXPECT_EQ(Files::MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(Files, SearchesAndFileOperations) {
  TestSupport::TTempDir dir;
  ASSERT_TRUE(Files::CreateDir(dir.File("каталог")));
  TestSupport::WriteFile(dir.File("каталог/один.txt"), "12345");
  TestSupport::WriteFile(dir.File("two.dat"), "");
  std::set<std::string> names;
  for (const auto& e : Files::FindEntries(dir.Path(), "*")) names.insert(e.Name + (e.IsDirectory ? "/" : ""));
  EXPECT_EQ(names, (std::set<std::string>{"каталог/", "two.dat"}));
  auto entry = Files::FindEntry(dir.File("каталог/один.txt"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Name, "один.txt");
  EXPECT_EQ(entry->Size, 5);
  EXPECT_TRUE(Files::FileExists(dir.File("two.dat")));
  EXPECT_FALSE(Files::FileExists(dir.File("каталог")));
  EXPECT_TRUE(Files::DirectoryExists(dir.File("каталог")));
  EXPECT_TRUE(Files::RemoveFile(dir.File("two.dat")));
  EXPECT_FALSE(Files::FileExists(dir.File("two.dat")));
  EXPECT_FALSE(Files::RemoveDir(dir.File("каталог")));  // not empty
  // 1 January 1601 is day -109205 of the date-time scale; times of day are fractions.
  EXPECT_EQ(Files::FileTicksToDateTime(0), -109205.0);
  EXPECT_EQ(Files::FileTicksToDateTime(116444736000000000 + 432000000000), 25569.5);  // 1970-01-01 12:00
}

TEST(Files, ShareModesAreEnforcedWhereThePlatformHasThem) {
  TestSupport::TTempDir dir;
  auto first = Files::TFile::Open(dir.File("locked.bin"), Files::fmCreate | Files::fmShareExclusive);
  ASSERT_TRUE(first.IsOpen());
  auto second = Files::TFile::Open(dir.File("locked.bin"), Files::fmOpenRead | Files::fmShareDenyNone);
  // Win32 refuses the second open; POSIX has no mandatory share modes and allows it.
  EXPECT_EQ(second.IsOpen(), Folders::PathDelimiter() == '/');
}

// A save replaces the file through a new one: the new file takes over what the old one had.
TEST(Files, AnAtomicSaveKeepsAttributesAndAccessAndRefusesReadOnlyFiles) {
  TestSupport::TTempDir dir;
  const std::string file = dir.File("Options.xml");
  TestSupport::WriteFile(file, "old");
  ASSERT_TRUE(Files::GrantEveryoneModifyAccess(file));  // an access list of its own, not the folder's
  // Windows: hidden and archive; POSIX: a mode other than the default.
  const uint32_t mode = TestSupport::kWindows ? 0x22u : 0640u;
  ASSERT_TRUE(TestSupport::SetFileMode(file, mode));
  const auto access = TestSupport::AccessEntries(file);

  ASSERT_TRUE(Files::WriteFileAtomically(file, "new"));
  EXPECT_EQ(TestSupport::ReadFile(file), "new");
  EXPECT_EQ(TestSupport::FileMode(file), mode);
  EXPECT_EQ(TestSupport::AccessEntries(file), access);

  ASSERT_TRUE(Files::SetReadOnly(file, true));
  const uint32_t readOnly = TestSupport::FileMode(file);
  Errors::SetLastErrorCode(0);
  EXPECT_FALSE(Files::WriteFileAtomically(file, "newer")) << "a read-only file is refused, also to root";
  EXPECT_EQ(Errors::LastErrorCode(), TestSupport::kWindows ? 5u : 13u) << "access denied";
  EXPECT_EQ(TestSupport::ReadFile(file), "new");
  EXPECT_EQ(TestSupport::FileMode(file), readOnly);
  EXPECT_EQ(Files::FindEntries(dir.Path(), "*").size(), 1u) << "no new file is left behind";
  Files::SetReadOnly(file, false);
}

// The published test vectors, fed whole and in pieces, and a file's digest.
TEST(Hash, Sha256OfBytesAndFiles) {
  const struct {
    std::string Bytes, Digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    Hash::TSha256 whole;
    whole.Update(c.Bytes.data(), c.Bytes.size());
    EXPECT_EQ(Hash::ToHex(whole.Final()), c.Digest) << c.Bytes.size();
    Hash::TSha256 pieces;
    for (std::size_t at = 0; at < c.Bytes.size(); at += 4097) pieces.Update(c.Bytes.data() + at, std::min<std::size_t>(4097, c.Bytes.size() - at));
    EXPECT_EQ(Hash::ToHex(pieces.Final()), c.Digest) << c.Bytes.size();
  }
  TestSupport::TTempDir dir;
  TestSupport::WriteFile(dir.File("a.bin"), std::string(3 * 1048576 + 5, 'a'));
  auto digest = Hash::FileSha256(dir.File("a.bin"));
  ASSERT_TRUE(digest);
  Hash::TSha256 same;
  const std::string bytes(3 * 1048576 + 5, 'a');
  same.Update(bytes.data(), bytes.size());
  EXPECT_EQ(*digest, same.Final());
  EXPECT_FALSE(Hash::FileSha256(dir.File("missing.bin")));
}

TEST(Process, ExecutableAndArguments) {
  std::string exe = Process::ExecutablePath();
  EXPECT_NE(exe.find("platform_tests"), std::string::npos) << exe;
  EXPECT_TRUE(Files::FileExists(exe));
  // The same split as the C runtime gave main() (CTest passes an argument with a blank).
  std::vector<std::string> expected = testing::internal::GetArgvs();
  expected.erase(expected.begin());
  EXPECT_EQ(Process::CommandLineArgs(), expected);
  Process::ScopedCommandLineArgs pin({"/portable"});
  EXPECT_EQ(Process::CommandLineArgs(), std::vector<std::string>{"/portable"});
  Process::ScopedExecutablePath path("X:\\media\\kalor\\Zemblo.exe");
  EXPECT_EQ(Process::ExecutablePath(), "X:\\media\\kalor\\Zemblo.exe");
}

TEST(GuidAndErrors, GeneratorAndSystemTexts) {
  Guid::TGUID a, b;
  ASSERT_EQ(Guid::Create(a), 0);
  ASSERT_EQ(Guid::Create(b), 0);
  EXPECT_FALSE(a == b);
  Errors::SetLastErrorCode(2);
  EXPECT_EQ(Errors::LastErrorCode(), 2u);
  EXPECT_FALSE(Errors::SystemErrorMessage(2).empty());  // "file not found" in the system's words
}

TEST(Clock, ScopedLocalTime) {
  Clock::ScopedLocalTime pin({2015, 3, 1, 10, 20, 30, 0});
  auto t = Clock::LocalNow();
  EXPECT_EQ(t.Year, 2015);
  EXPECT_EQ(t.Second, 30);
}
