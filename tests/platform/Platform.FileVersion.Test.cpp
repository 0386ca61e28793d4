#include <gtest/gtest.h>

#include "platform/Platform.FileVersion.h"
#include "support/TestSupport.h"

using namespace Platform::FileVersion;

namespace {

// Everything a caller can read from a block, for comparing two readers.
struct TReading {
  TFixedInfo Fixed;
  std::vector<uint8_t> Translation;
  std::vector<std::optional<std::string>> Texts;
};

TReading Read(const IVersionBlock& block, const std::string& key) {
  TReading r;
  r.Fixed = block.Fixed().value_or(TFixedInfo{});
  r.Translation = block.Translation();
  for (const char* name : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                           "LegalTrademark", "OriginalFilename", "ProductName", "ProductVersion", "Comments"})
    r.Texts.push_back(block.Text("\\StringFileInfo\\" + key + "\\" + name));
  return r;
}

void ExpectSameReading(const std::string& file, const std::string& key) {
  auto api = Open(file);
  auto pe = OpenPeFile(file);
  ASSERT_TRUE(api) << file;
  ASSERT_TRUE(pe) << file;
  TReading a = Read(*api, key), b = Read(*pe, key);
  EXPECT_EQ(a.Fixed.FileVersionMS, b.Fixed.FileVersionMS);
  EXPECT_EQ(a.Fixed.FileVersionLS, b.Fixed.FileVersionLS);
  EXPECT_EQ(a.Fixed.ProductVersionMS, b.Fixed.ProductVersionMS);
  EXPECT_EQ(a.Fixed.ProductVersionLS, b.Fixed.ProductVersionLS);
  EXPECT_EQ(a.Translation, b.Translation);
  EXPECT_EQ(a.Texts, b.Texts);
}

}  // namespace

TEST(FileVersion, ReadsTheBlockOfAnExecutableBuiltHere) {
  auto block = Open(TestSupport::BuiltFixturePath("versioned.exe"));
  ASSERT_TRUE(block);
  auto fixed = block->Fixed();
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->FileVersionMS, (7u << 16) | 300u);
  EXPECT_EQ(fixed->FileVersionLS, (1u << 16) | 12810u);
  EXPECT_EQ(block->Translation(), (std::vector<uint8_t>{0x19, 0x04, 0xE3, 0x04}));
  EXPECT_EQ(block->Text("\\StringFileInfo\\041904E3\\CompanyName"), "ООО «Тарвел»");
  EXPECT_EQ(block->Text("\\stringfileinfo\\041904e3\\companyname"), "ООО «Тарвел»");  // keys ignore case
  EXPECT_EQ(block->Text("\\StringFileInfo\\040904E4\\ProductName"), "Fallback product");
  EXPECT_EQ(block->Text("\\StringFileInfo\\041904E3\\Comments"), std::nullopt);
}

TEST(FileVersion, FilesWithoutBlockGiveNothing) {
  EXPECT_EQ(Open(TestSupport::BuiltFixturePath("unversioned.exe")), nullptr);
  EXPECT_EQ(Open(TestSupport::FixturePath("no-such-file.exe")), nullptr);
  EXPECT_EQ(OpenPeFile(TestSupport::BuiltFixturePath("unversioned.exe")), nullptr);
}

// Under Wine this compares the platform's version API with our own PE reader; on
// POSIX both are the PE reader, so the comparison only checks that they are wired.
TEST(FileVersion, PlatformApiAndPeReaderAgree) {
  ExpectSameReading(TestSupport::BuiltFixturePath("versioned.exe"), "041904E3");
  ExpectSameReading(TestSupport::BuiltFixturePath("versioned.exe"), "040904E4");
  const std::string wineProgram = ZEMBLO_WINE_BUILTIN_DIR "regedit.exe";
  auto pe = OpenPeFile(wineProgram);
  ASSERT_TRUE(pe) << "Wine's regedit.exe has a version block";
  auto translation = pe->Translation();
  ASSERT_GE(translation.size(), 4u);
  char key[9];
  std::snprintf(key, sizeof key, "%04X%04X", translation[0] | (translation[1] << 8), translation[2] | (translation[3] << 8));
  ExpectSameReading(wineProgram, key);
  EXPECT_TRUE(pe->Text(std::string("\\StringFileInfo\\") + key + "\\FileDescription").has_value());
}

TEST(FileVersion, DamagedImagesAreRefused) {
  TestSupport::TTempDir dir;
  std::string good = TestSupport::ReadFile(TestSupport::BuiltFixturePath("versioned.exe"));
  // Cut at every 997th byte: the reader must refuse or read, never crash.
  for (std::size_t cut = 0; cut < good.size(); cut += 997) {
    TestSupport::WriteFile(dir.File("cut.exe"), good.substr(0, cut));
    if (auto block = OpenPeFile(dir.File("cut.exe"))) block->Text("\\StringFileInfo\\041904E3\\CompanyName");
  }
  std::string bad = good;
  bad[0x3C] = '\xFF';  // the PE header offset points outside the file
  bad[0x3D] = '\xFF';
  TestSupport::WriteFile(dir.File("bad.exe"), bad);
  EXPECT_EQ(OpenPeFile(dir.File("bad.exe")), nullptr);
}
