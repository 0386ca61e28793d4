/*
 * Exercises the options readers and writers made by TOptionsStorageFactory against fixture files
 * and temporary folders. Readers parse an XML file whose sections are reached by name or by
 * backslash-separated paths. They answer with the caller's default whenever a file, section or
 * value is absent or does not parse. Writers change an in-memory document that only Save puts on
 * disk, encoded as windows-1251 and with missing folders created, and a failed save leaves the old
 * file unchanged. The cross-build pair at the end writes and reads one file between two builds,
 * named through environment variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Modules/TarvelKalor/Common/Tk_OptionsStorage.h"
#include "lib/Common/Common.OptionsStorage.XML.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Locale.h"
#include "support/TestSupport.h"

using namespace Tk_OptionsStorage;
using Common::OptionsStorage::XML::TFakeOptionsReader;

namespace {
// The same options stored in three encodings, each of which must read back to identical values.
const std::vector<std::string> kFixtures{"options-1251.xml", "options-utf8.xml", "options-utf16.xml"};
// Returns default-constructed format settings, which the tests hand to ScopedFormatSettings around
// float reads and writes.
Platform::Locale::TFormatSettings Russian() { return {}; }
}  // namespace

TEST(OptionsReader, ReadsTheClientsFilesInEveryEncoding) {
  Platform::Locale::ScopedFormatSettings pin(Russian());
  for (const auto& name : kFixtures) {
    auto reader = TOptionsStorageFactory::CreateReader(TestSupport::FixturePath("options/" + name));
    // The streamed name tells which fixture failed.
    EXPECT_EQ(reader->ReadString("Caption", ""), "Калор «сметы»") << name;
    EXPECT_EQ(reader->ReadInteger("Count", 0), 5);
    EXPECT_EQ(reader->ReadFloat("Ratio", 0), 1.5);
    EXPECT_TRUE(reader->ReadBool("Flag", false));
    // A value that does not parse as the asked type gives the default instead of throwing.
    EXPECT_EQ(reader->ReadInteger("Caption", -1), -1);  // not an integer
    // Subkey names come in document order and keep duplicates, so both sections named Sub are
    // listed.
    EXPECT_EQ(reader->GetSubkeyNames(), (std::vector<std::string>{"Sub", "Sub", "Другой"}));
    // Two sections of one name: the first is reached, also through a deeper path.
    EXPECT_EQ(reader->OpenSubkey("Sub")->ReadString("Name", ""), "Подраздел");
    EXPECT_EQ(reader->OpenSubkey("Sub\\Deeper")->ReadString("Value", ""), "глубже");
    EXPECT_EQ(reader->OpenSubkey("Sub")->OpenSubkey("Deeper")->ReadString("Value", ""), "глубже");
    EXPECT_FALSE(reader->OpenSubkey("Другой")->IsMissing());
  }
}

TEST(OptionsReader, MissingFilesSectionsAndValuesGiveDefaults) {
  TestSupport::TTempDir dir;
  std::string file = dir.File("none/Options.xml");
  auto reader = TOptionsStorageFactory::CreateReader(file);
  // A reader over a file that does not exist is not itself missing; it behaves as an empty root.
  EXPECT_FALSE(reader->IsMissing());
  EXPECT_TRUE(reader->GetSubkeyNames().empty());
  EXPECT_EQ(reader->ReadString("x", "def"), "def");
  // Reading creates neither the file nor its folder.
  EXPECT_FALSE(Platform::Files::FileExists(file));
  EXPECT_FALSE(Platform::Files::DirectoryExists(dir.File("none")));

  // Opening an absent section returns a reader flagged missing, whose reads all fall back to the
  // given defaults.
  auto missing = reader->OpenSubkey("Nope");
  EXPECT_TRUE(missing->IsMissing());
  EXPECT_FALSE(missing->ValueExists("x"));
  EXPECT_EQ(missing->ReadFloat("x", 2.5), 2.5);
  EXPECT_EQ(missing->ReadInteger("x", 7), 7);
  EXPECT_TRUE(missing->GetSubkeyNames().empty());
  auto fake = missing->OpenSubkey("Deeper");
  // Below a missing section, further sections come back as TFakeOptionsReader, which also answers
  // with the default, true here.
  EXPECT_NE(dynamic_cast<TFakeOptionsReader*>(fake.get()), nullptr);
  EXPECT_TRUE(fake->IsMissing());
  EXPECT_TRUE(fake->ReadBool("x", true));
  // An empty section name fails an assertion rather than returning the root.
  EXPECT_THROW(reader->OpenSubkey(""), Rtl::EAssertionFailed);
}

TEST(OptionsReader, DamagedFilesAndForeignRoots) {
  // A damaged file makes the reader throw, while a writer over the same file starts anew (see
  // RecoversFromADamagedFile).
  EXPECT_THROW(TOptionsStorageFactory::CreateReader(TestSupport::FixturePath("options/damaged.xml")),
               Common::XMLUtils::EInvalidXMLFile);
  TestSupport::TTempDir dir;
  std::string file = dir.File("other.xml");
  // The fixture is copied so the writer can change the copy without touching the fixture.
  TestSupport::WriteFile(file, TestSupport::ReadFile(TestSupport::FixturePath("options/other-root.xml")));
  // A root element with another name is still read as the root section.
  EXPECT_EQ(TOptionsStorageFactory::CreateReader(file)->ReadString("Value", ""), "своё");
  auto writer = TOptionsStorageFactory::CreateWriter(file, false);
  writer->WriteString("Added", "да", "");
  writer->Save();
  std::string saved = TestSupport::ReadFile(file);
  EXPECT_NE(saved.find("<Settings"), std::string::npos) << saved;  // kept its own name
  auto reader = TOptionsStorageFactory::CreateReader(file);
  EXPECT_EQ(reader->ReadString("Added", ""), "да");
  EXPECT_EQ(reader->ReadString("Value", ""), "своё");
  // The save kept the existing Child section and Value next to the added value.
  EXPECT_EQ(reader->GetSubkeyNames(), std::vector<std::string>{"Child"});
}

TEST(OptionsWriter, WritesOnlyWhatDiffersFromTheDefault) {
  TestSupport::TTempDir dir;
  std::string file = dir.File("Options.xml");
  auto writer = TOptionsStorageFactory::CreateWriter(file, false);
  writer->WriteString("Keep", "old", "");
  writer->WriteString("Keep", "", "nonempty");  // an empty value leaves the old one
  // Per the checks below, a zero integer is not stored even though it differs from its default 5,
  // and an integer equal to its default (Same) is not stored either.
  writer->WriteInteger("Zero", 0, 5);
  writer->WriteInteger("Same", 7, 7);
  writer->WriteInteger("Seven", 7, 0);
  writer->WriteBool("Flag", true);
  // The literal is split so that \x01 does not take the b as a further hex digit; the control
  // character is dropped, and the value reads back as "ab".
  writer->WriteString("Controls", std::string("a\x01" "b"), "");
  {
    Platform::Locale::ScopedFormatSettings pin(Russian());
    writer->WriteFloat("Ratio", 0, 0);  // the default does not matter
  }
  // Nothing reaches the disk before Save, so the reader below sees only what this call wrote.
  writer->Save();

  auto reader = TOptionsStorageFactory::CreateReader(file);
  EXPECT_EQ(reader->ReadString("Keep", ""), "old");
  EXPECT_FALSE(reader->ValueExists("Zero"));
  EXPECT_FALSE(reader->ValueExists("Same"));
  EXPECT_EQ(reader->ReadInteger("Seven", 0), 7);
  EXPECT_TRUE(reader->ReadBool("Flag", false));
  EXPECT_EQ(reader->ReadString("Controls", ""), "ab");
  EXPECT_TRUE(reader->ValueExists("Ratio"));
  std::string text = TestSupport::ReadFile(file);
  // Booleans are stored as the word true, integers in decimal.
  EXPECT_NE(text.find("Flag=\"true\""), std::string::npos) << text;
  EXPECT_NE(text.find("Seven=\"7\""), std::string::npos) << text;
}

TEST(OptionsWriter, SectionPathsAndSavingThroughASubsection) {
  TestSupport::TTempDir dir;
  std::string file = dir.File("deep/er/Options.xml");  // missing folders are made on save
  auto writer = TOptionsStorageFactory::CreateWriter(file, false);
  // A backslash path creates each missing section on the way, here A and then B inside it.
  auto ab = writer->OpenSubkey("A\\B");
  ab->WriteString("Name", "ж", "");
  writer->OpenSubkey("A")->WriteInteger("N", 1, 0);  // finds the existing A
  writer->OpenSubkey("\\A\\\\C");                    // empty steps are skipped
  ab->Save();                                        // saves the whole document
  auto reader = TOptionsStorageFactory::CreateReader(file);
  // Only one A exists at top level, and C was created by the path with empty steps.
  EXPECT_EQ(reader->GetSubkeyNames(), std::vector<std::string>{"A"});
  EXPECT_EQ(reader->OpenSubkey("A")->GetSubkeyNames(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(reader->OpenSubkey("A")->ReadInteger("N", 0), 1);
  EXPECT_EQ(reader->OpenSubkey("A\\B")->ReadString("Name", ""), "ж");
  std::string text = TestSupport::ReadFile(file);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", 0), 0u) << text;
  EXPECT_NE(text.find("Name=\"\xE6\""), std::string::npos) << text;  // "ж" in windows-1251
  EXPECT_NE(text.find("\n  <A"), std::string::npos) << text;          // nested elements are indented
}

TEST(OptionsWriter, RewriteModeAndClearSection) {
  TestSupport::TTempDir dir;
  std::string file = dir.File("Options.xml");
  TestSupport::WriteFile(file, TestSupport::ReadFile(TestSupport::FixturePath("options/options-1251.xml")));
  // The true flag starts from an empty document, so the fixture's values and sections are gone
  // after the save.
  auto writer = TOptionsStorageFactory::CreateWriter(file, true);
  writer->WriteString("Only", "this", "");
  writer->Save();
  auto reader = TOptionsStorageFactory::CreateReader(file);
  EXPECT_TRUE(reader->GetSubkeyNames().empty());
  EXPECT_FALSE(reader->ValueExists("Caption"));
  EXPECT_EQ(reader->ReadString("Only", ""), "this");

  auto again = TOptionsStorageFactory::CreateWriter(file, false);
  auto sub = again->OpenSubkey("S");
  sub->WriteString("v", "1", "");
  sub->OpenSubkey("T");
  // ClearSection removes the values and subsections of S but keeps S itself, as the checks below
  // show.
  sub->ClearSection();
  again->Save();
  auto check = TOptionsStorageFactory::CreateReader(file);
  EXPECT_FALSE(check->OpenSubkey("S")->IsMissing());
  EXPECT_TRUE(check->OpenSubkey("S")->GetSubkeyNames().empty());
  EXPECT_FALSE(check->OpenSubkey("S")->ValueExists("v"));
}

TEST(OptionsWriter, RecoversFromADamagedFile) {
  TestSupport::TTempDir dir;
  std::string file = dir.File("Options.xml");
  TestSupport::WriteFile(file, TestSupport::ReadFile(TestSupport::FixturePath("options/damaged.xml")));
  // The damaged content is dropped: the saved file has a fresh declaration and an Options root,
  // with none of the fixture's sections.
  auto writer = TOptionsStorageFactory::CreateWriter(file, false);
  writer->Save();
  std::string text = TestSupport::ReadFile(file);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", 0), 0u) << text;
  EXPECT_NE(text.find("<Options"), std::string::npos) << text;
  EXPECT_EQ(text.find("Sub"), std::string::npos) << text;
}

TEST(OptionsWriter, AFailedSaveLeavesTheOldFileIntact) {
  TestSupport::TTempDir dir;
  std::string file = dir.File("Options.xml");
  std::string original = TestSupport::ReadFile(TestSupport::FixturePath("options/options-1251.xml"));
  TestSupport::WriteFile(file, original);
  auto writer = TOptionsStorageFactory::CreateWriter(file, false);
  // Two hundred sections make the document larger than the 100 bytes the failing write lets
  // through.
  for (int i = 0; i < 200; ++i) writer->OpenSubkey("S" + std::to_string(i))->WriteString("Name", "значение", "");
  {
    Platform::Files::ScopedWriteFailure diskFull(100);  // the disk fills after 100 bytes
    EXPECT_THROW(writer->Save(), Rtl::EFCreateError);
  }
  // The failed save left the original bytes unchanged.
  EXPECT_EQ(TestSupport::ReadFile(file), original);
  // Nothing is left behind, and the document can still be saved.
  std::size_t files = 0;
  // Only non-directory entries are counted; one means no partial or extra file remains beside
  // Options.xml.
  for (const auto& e : Platform::Files::FindEntries(dir.Path(), "*")) files += e.IsDirectory ? 0 : 1;
  EXPECT_EQ(files, 1u);
  writer->Save();
  // The fixture's three sections (Sub, Sub, Другой) plus the 200 new ones give 203, so the failed
  // attempt did not lose the unsaved changes.
  EXPECT_EQ(TOptionsStorageFactory::CreateReader(file)->GetSubkeyNames().size(), 203u);
}

// tests/crossbuild.sh runs these two across the builds: one build writes a file and the
// other reads it back. Without the variables they have nothing to do.
namespace {
// Returns the path held by the variable, or null when it is unset, which makes the test skip.
const char* CrossFile(const char* variable) { return std::getenv(variable); }
}  // namespace

TEST(CrossBuild, WriteForTheOtherBuild) {
  const char* file = CrossFile("ZEMBLO_CROSS_WRITE");
  if (!file) GTEST_SKIP() << "run by tests/crossbuild.sh";
  Platform::Locale::ScopedFormatSettings pin(Russian());
  // Rewrite mode, so whatever the file held before does not add to what the reading build expects.
  auto writer = TOptionsStorageFactory::CreateWriter(file, true);
  // The values cover non-ASCII text with typographic quotes and a dash, a negative integer, a
  // fraction and a path ending in a backslash.
  writer->WriteString("Caption", "Калор «сметы» — ёлка", "");
  writer->WriteInteger("Count", -42, 0);
  writer->WriteFloat("Ratio", 1.25, 0);
  writer->WriteBool("Flag", true);
  writer->OpenSubkey("Папка\\Вложенная")->WriteString("Path", "C:\\Данные\\", "");
  writer->Save();
}

TEST(CrossBuild, ReadWhatTheOtherBuildWrote) {
  const char* file = CrossFile("ZEMBLO_CROSS_READ");
  if (!file) GTEST_SKIP() << "run by tests/crossbuild.sh";
  Platform::Locale::ScopedFormatSettings pin(Russian());
  auto reader = TOptionsStorageFactory::CreateReader(file);
  // Each expected value matches what WriteForTheOtherBuild stored, so both builds must agree on
  // the text encoding and the number format.
  EXPECT_EQ(reader->ReadString("Caption", ""), "Калор «сметы» — ёлка");
  EXPECT_EQ(reader->ReadInteger("Count", 0), -42);
  EXPECT_EQ(reader->ReadFloat("Ratio", 0), 1.25);
  EXPECT_TRUE(reader->ReadBool("Flag", false));
  // The nested path created only Папка at top level.
  EXPECT_EQ(reader->GetSubkeyNames(), std::vector<std::string>{"Папка"});
  EXPECT_EQ(reader->OpenSubkey("Папка\\Вложенная")->ReadString("Path", ""), "C:\\Данные\\");
}
