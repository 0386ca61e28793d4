/*
 * Exercises three parts of the unattended update that need no window: the command-line parser, the
 * SHA-256 manifest of a package, and the run log. The parser test feeds a table of argument lists
 * through Parse. For accepted rows it compares the parsed options; for rejected rows it only
 * checks that an error is reported. The Manifest fixture lays out a small package in a temporary
 * folder, lists it with PackageFiles and builds the manifest text with Make. Each test then spoils
 * the tree or the manifest and reads the verdict of Verify. The log test adds lines before and
 * after attaching files, to show that every attached file receives the whole log.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/Platform.Clock.h"
#include "platform/Platform.Files.h"
#include "support/TestSupport.h"
#include "update/Update.CommandLine.h"
#include "update/Update.Log.h"
#include "update/Update.Manifest.h"

using namespace TestSupport;
namespace Files = Platform::Files;

namespace {

TEST(CommandLine, SwitchesInAnyCaseAndTheirErrors) {
  using namespace Update::CommandLine;
  // One row of the table: the arguments, the options they must produce, and whether parsing must
  // succeed. For a failing row only Good is compared.
  struct Case {
    std::vector<std::string> Args;
    TMode Mode;
    bool Rollback, MakeManifest, Help;
    const char* Log;
    bool Good;
  };
  // Rows that show precedence: /VERYSILENT wins over /SILENT in either order, and both slash and
  // dash prefixes are accepted in any case. A quoted /LOG value loses its quotes but keeps its
  // spaces and non-Latin letters. /ROLLBACK together with /MAKEMANIFEST is rejected, as are a bare
  // /LOG, an empty /LOG=, a value on a plain switch, an unknown switch and an argument without a
  // prefix.
  const Case cases[] = {
      {{}, TMode::Window, false, false, false, "", true},
      {{"/SILENT"}, TMode::Silent, false, false, false, "", true},
      {{"-verysilent", "/Silent"}, TMode::VerySilent, false, false, false, "", true},
      {{"/silent", "/VERYSILENT"}, TMode::VerySilent, false, false, false, "", true},
      {{"/LOG=C:\\Журналы\\run one.log", "/portable"}, TMode::Window, false, false, false, "C:\\Журналы\\run one.log", true},
      {{"/log=\"C:\\a b.log\""}, TMode::Window, false, false, false, "C:\\a b.log", true},
      {{"/RollBack", "/VERYSILENT"}, TMode::VerySilent, true, false, false, "", true},
      {{"-makemanifest"}, TMode::Window, false, true, false, "", true},
      {{"/?"}, TMode::Window, false, false, true, "", true},
      {{"-Help"}, TMode::Window, false, false, true, "", true},
      {{"/LOG"}, TMode::Window, false, false, false, "", false},
      {{"/LOG="}, TMode::Window, false, false, false, "", false},
      {{"/SILENT=1"}, TMode::Window, false, false, false, "", false},
      {{"/QUIET"}, TMode::Window, false, false, false, "", false},
      {{"SILENT"}, TMode::Window, false, false, false, "", false},
      {{"/"}, TMode::Window, false, false, false, "", false},
      {{"/ROLLBACK", "/MAKEMANIFEST"}, TMode::Window, false, false, false, "", false},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Builds a printable form of the arguments, so that a failing row can be identified in the
    // message.
    for (const auto& a : c.Args) shown += a + " ";
    const auto parsed = Parse(c.Args);
    EXPECT_EQ(parsed.Error.empty(), c.Good) << shown << parsed.Error;
    // A rejected command line carries no meaningful options, so the remaining fields are compared
    // only for accepted rows.
    if (!c.Good) continue;
    EXPECT_EQ(parsed.Options.Mode, c.Mode) << shown;
    EXPECT_EQ(parsed.Options.Rollback, c.Rollback) << shown;
    EXPECT_EQ(parsed.Options.MakeManifest, c.MakeManifest) << shown;
    EXPECT_EQ(parsed.Options.Help, c.Help) << shown;
    EXPECT_EQ(parsed.Options.LogFile, c.Log) << shown;
  }
  EXPECT_NE(Parse({"/QUIET"}).Error.find("/QUIET"), std::string::npos) << "the error names the argument";
  // The usage text must mention these exit codes, each padded with two spaces on both sides, and
  // these switches.
  for (const char* code : {"  0  ", "  4  ", "  7  ", "/VERYSILENT", "/ROLLBACK", "/MAKEMANIFEST"})
    EXPECT_NE(UsageText().find(code), std::string::npos) << code;
}

// Lays out four package files under the data folder, a named settings file, and an executable
// beside them that belongs to neither list.
class Manifest : public ::testing::Test {
protected:
  // Writes every file again each time it is called, so calling SetUp inside a test restores the
  // original contents after a case has spoiled them.
  void SetUp() override {
    WriteFile(Dir.File("ZembloData/Client/Data/base.tkd5"), "base");
    WriteFile(Dir.File("ZembloData/Тарвел-Калор/Шаблоны/итог отчета.xlt"), "template");
    WriteFile(Dir.File("ZembloData/Тарвел-Калор/empty"), "");
    WriteFile(Dir.File("settings.ini"), "[links]\n");
    WriteFile(Dir.File("Zemblo.exe"), "program");
  }
  // The package is every file under the data folder plus the named files that exist. absent.ini is
  // named to show that a missing named file is skipped rather than causing a failure.
  std::vector<std::string> Package() const { return Update::Manifest::PackageFiles(Dir.Path(), {"ZembloData"}, {"settings.ini", "absent.ini"}); }
  // Builds the manifest for the current package and fails the test, showing the reported error, if
  // Make returns false.
  std::string Made() const {
    std::string text, error;
    EXPECT_TRUE(Update::Manifest::Make(Dir.Path(), Package(), text, error)) << error;
    return text;
  }
  TTempDir Dir;
};

TEST_F(Manifest, WhatItMakesIsWhatSha256sumPrintsAndItChecks) {
  // The expected list puts the data folder's files first and the separately named settings.ini
  // after them. The executable beside them is not included.
  EXPECT_EQ(Package(), (std::vector<std::string>{"ZembloData/Client/Data/base.tkd5", "ZembloData/Тарвел-Калор/empty",
                                                 "ZembloData/Тарвел-Калор/Шаблоны/итог отчета.xlt", "settings.ini"}));
  const std::string text = Made();
  // The line for the zero-length file must appear in sha256sum's text format: the hash, two
  // spaces, the relative path with forward slashes, and a newline.
  EXPECT_NE(text.find("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  ZembloData/Тарвел-Калор/empty\n"),
            std::string::npos);
#ifndef _WIN32
  // The standard tool over the same files prints the same text.
  std::string command = "cd '" + Dir.Path() + "' && sha256sum";
  // Quotes each path for the shell, so that names with spaces or Cyrillic letters pass as one
  // argument.
  for (const auto& f : Package()) command += " '" + f + "'";
  std::string printed;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    // Reads the whole output of sha256sum in chunks until fread returns zero.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
  }
  EXPECT_EQ(text, printed);
#endif
  EXPECT_FALSE(Update::Manifest::Verify(Dir.Path(), Package()).Present) << "no manifest: not verified";
  WriteFile(Dir.File(Update::Manifest::kManifestName), text);
  // With the manifest written next to the unchanged files, the same package verifies.
  EXPECT_TRUE(Update::Manifest::Verify(Dir.Path(), Package()).Passed());
}

TEST_F(Manifest, AChangedMissingOrUnlistedFileOrADamagedListFails) {
  const std::string text = Made();
  // Each case names a spoiling action and the exact lists Verify must report. Damaged means the
  // manifest itself could not be read, so Error is set instead of any file list.
  struct Case {
    const char* Name;
    std::function<void()> Spoil;
    std::vector<std::string> Changed, Missing, Unlisted;
    bool Damaged;
  };
  // extra is a file the manifest never lists, used to provoke the Unlisted result.
  const std::string base = "ZembloData/Client/Data/base.tkd5", extra = "ZembloData/Client/extra.dll";
  // A well-formed hash followed by a path that climbs out of the package, and a three-character
  // hash, both count as a damaged list rather than a file mismatch.
  const Case cases[] = {
      {"a changed file", [&] { WriteFile(Dir.File(base), "bass"); }, {base}, {}, {}, false},
      {"a missing file", [&] { Files::RemoveFile(Dir.File(base)); }, {}, {base}, {}, false},
      {"an unlisted file", [&] { WriteFile(Dir.File(extra), "x"); }, {}, {}, {extra}, false},
      {"a path out of the medium",
       [&] { WriteFile(Dir.File(Update::Manifest::kManifestName), text + std::string(64, '0') + "  ../outside\n"); },
       {}, {}, {}, true},
      {"a short hash", [&] { WriteFile(Dir.File(Update::Manifest::kManifestName), "abc  settings.ini\n" + text); }, {}, {}, {}, true},
  };
  for (const auto& c : cases) {
    // Restores the package, removes any extra file left by the unlisted case and writes the intact
    // manifest again, so that each case starts from the same passing state.
    SetUp();
    Files::RemoveFile(Dir.File(extra));
    WriteFile(Dir.File(Update::Manifest::kManifestName), text);
    c.Spoil();
    const auto check = Update::Manifest::Verify(Dir.Path(), Package());
    EXPECT_FALSE(check.Passed()) << c.Name;
    EXPECT_EQ(check.Changed, c.Changed) << c.Name;
    EXPECT_EQ(check.Missing, c.Missing) << c.Name;
    EXPECT_EQ(check.Unlisted, c.Unlisted) << c.Name;
    EXPECT_EQ(!check.Error.empty(), c.Damaged) << c.Name;
    // Every changed path must also be named in the human-readable description.
    for (const auto& f : c.Changed) EXPECT_NE(check.Describe().find(f), std::string::npos) << c.Name;
  }
  // The binary marker, capital hex digits, Windows line ends and extra listed files are read as sha256sum reads them.
  SetUp();
  std::string loose;
  // Rewrites each manifest line. The 64 hash characters become upper case, and index 65, the
  // second of the two separating spaces, becomes the binary marker, which gives lines like "HASH
  // *path" ending in CRLF. The loop relies on the text ending with a newline, so that end + 1
  // reaches text.size() after the last line.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    for (std::size_t i = 0; i < 64; ++i) line[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
    line[65] = '*';
    loose += line + "\r\n";
    at = end + 1;
  }
  std::string error, program;
  // A valid line for the executable, which lies outside the package, is appended. It shows that an
  // extra listed file does not fail verification.
  ASSERT_TRUE(Update::Manifest::Make(Dir.Path(), {"Zemblo.exe"}, program, error));
  WriteFile(Dir.File(Update::Manifest::kManifestName), loose + program);
  EXPECT_TRUE(Update::Manifest::Verify(Dir.Path(), Package()).Passed()) << Update::Manifest::Verify(Dir.Path(), Package()).Describe();
}

TEST(UpdateLog, EveryFileGetsEveryLineWithItsTimeAndAFileThatFailsIsLeftOut) {
  TTempDir dir;
  // Freezes the local time, so that every line gets the same timestamp and the expected text can
  // be written out in full.
  Platform::Clock::ScopedLocalTime at({2026, 12, 5, 9, 7, 3, 0});
  Update::Log::TUpdateLog log;
  // Written before any file is attached. The expected contents show that it still reaches both
  // files added later.
  log.Line("Командная строка: /SILENT");
  ASSERT_TRUE(log.AddFile(dir.File("backup/update.log")));
  log.Line("second");
  WriteFile(dir.File("mine.log"), "an earlier run\r\n");
  // mine.log already holds a line. The expected text shows that the log is appended after it
  // rather than written over it.
  ASSERT_TRUE(log.AddFile(dir.File("mine.log")));
  EXPECT_FALSE(log.AddFile(dir.File("mine.log/inside")));  // a file where a folder must be
  log.Line("third");
  // Each line is the timestamp, two spaces, the text and CRLF. The path that failed to attach
  // receives nothing and does not stop the other files.
  const std::string lines = "2026-12-05 09:07:03  Командная строка: /SILENT\r\n2026-12-05 09:07:03  second\r\n"
                            "2026-12-05 09:07:03  third\r\n";
  EXPECT_EQ(ReadFile(dir.File("backup/update.log")), lines);
  EXPECT_EQ(ReadFile(dir.File("mine.log")), "an earlier run\r\n" + lines);
}

}  // namespace
