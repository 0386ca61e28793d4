/*
 * Tests RunMedium, which starts the wizard kalor/Zemblo.exe and then the installer
 * info/install.exe from a medium folder, each after the previous one has ended. It also tests
 * ShellExecuteAndWait, which runs one program and reports its exit code. The Medium fixture writes
 * the programs into a temporary folder. Tests either run them for real and read run.log, or pass
 * an execute function that records its calls and throws or sets exit codes.
 */
#include <gtest/gtest.h>

#include "launcher/Runvel.Launcher.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "rtl/Rtl.Exceptions.h"
#include "support/TestSupport.h"

#include <sys/stat.h>

using namespace Runvel::Launcher;
using namespace TestSupport;

namespace {

// The platform is told by its path delimiter.
const bool Windows = Platform::Folders::PathDelimiter() == '\\';

// A medium with the programs asked for; each notes its start and end in "run.log".
class Medium : public ::testing::Test {
protected:
  // The medium folder, ending in the delimiter.
  std::string Folder() const { return Dir.Path() + Platform::Folders::PathDelimiter(); }
  void Put(const std::string& folder, const std::string& name) {
    std::string path = Join(Join(Dir.Path(), folder), name);
    if (Windows) {
      // On Windows a built fixture program is copied in; elsewhere a shell script does the same
      // logging.
      WriteFile(path, ReadFile(BuiltFixturePath("medium-program.exe")));
    } else {
      // The script logs two folder levels above itself, at the medium root, waits 0.3 s between
      // its two lines and exits with 3.
      WriteFile(path,
                "#!/bin/sh\nlog=\"$(dirname \"$(dirname \"$0\")\")/run.log\"\n"
                "echo \"start $(basename \"$0\")\" >>\"$log\"\nsleep 0.3\necho \"end $(basename \"$0\")\" >>\"$log\"\nexit 3\n");
      // Made executable so it can be started.
      chmod(path.c_str(), 0755);
    }
  }
  std::string Log() const {
    std::string path = Join(Dir.Path(), "run.log");
    return Platform::Files::FileExists(path) ? ReadFile(path) : "";
  }
  TTempDir Dir;
};

TEST_F(Medium, TheInstallerStartsOnlyAfterTheWizardHasEnded) {
  Put("kalor", "Zemblo.exe");
  Put("info", "install.exe");
  RunMedium(Folder());
  // The installer starts only after the wizard's end, so RunMedium waits for each program.
  EXPECT_EQ(Log(), "start Zemblo.exe\nend Zemblo.exe\nstart install.exe\nend install.exe\n");
}

TEST_F(Medium, WhatIsMissingIsSkipped) {
  // With neither program present, nothing runs and nothing throws.
  RunMedium(Folder());
  EXPECT_EQ(Log(), "");
  Put("info", "install.exe");
  RunMedium(Folder());
  EXPECT_EQ(Log(), "start install.exe\nend install.exe\n");
}

TEST_F(Medium, ADeclinedElevationEndsTheRunQuietly) {
  Put("kalor", "Zemblo.exe");
  Put("info", "install.exe");
  std::vector<std::string> started;
  auto declined = [&](const std::string& file, const std::string&, uint32_t*, uint32_t timeout) -> bool {
    started.push_back(file);
    EXPECT_EQ(timeout, 0x7FFFFFFFu);
    throw Rtl::EOSError(1223, "The operation was canceled by the user.");
  };
  EXPECT_NO_THROW(RunMedium(Folder(), {}, declined));
  // RunMedium returns quietly after the cancel and does not try the installer.
  EXPECT_EQ(started.size(), 1u) << "the installer is skipped as well";

  auto failed = [&](const std::string&, const std::string&, uint32_t*, uint32_t) -> bool {
    throw Rtl::EOSError(2, "The system cannot find the file specified.");
  };
  // Any other OS error reaches the caller.
  EXPECT_THROW(RunMedium(Folder(), {}, failed), Rtl::EOSError);
  EXPECT_EQ(Log(), "");
}

// The launcher's arguments reach the wizard as they were given, and a script hears the
// wizard's exit code when it failed, else the installer's.
TEST_F(Medium, TheWizardGetsTheArgumentsAndTheExitCodeIsTheFirstFailure) {
  Put("kalor", "Zemblo.exe");
  Put("info", "install.exe");
  struct Case {
    uint32_t Wizard, Installer;
    int Code;
  };
  // Each case gives the wizard's and installer's exit codes and the result: 4 and 9 give 4, 0 and
  // 9 give 9, 0 and 0 give 0.
  for (const Case& c : {Case{4, 9, 4}, Case{0, 9, 9}, Case{0, 0, 0}}) {
    std::vector<std::string> parameters;
    auto execute = [&](const std::string& file, const std::string& given, uint32_t* code, uint32_t) {
      parameters.push_back(given);
      *code = file.find("Zemblo") != std::string::npos ? c.Wizard : c.Installer;
      return true;
    };
    // Arguments with a space or quote are quoted, an inner quote becomes \", a backslash before
    // the closing quote is doubled, and an empty argument becomes ""; the installer gets no
    // parameters.
    EXPECT_EQ(RunMedium(Folder(), {"/VERYSILENT", "/LOG=C:\\Мои журналы\\x.log", "a\"b", "C:\\dir\\ x\\", ""}, execute), c.Code);
    EXPECT_EQ(parameters, (std::vector<std::string>{
                              "/VERYSILENT \"/LOG=C:\\Мои журналы\\x.log\" \"a\\\"b\" \"C:\\dir\\ x\\\\\" \"\"", ""}));
  }
  auto declined = [](const std::string&, const std::string&, uint32_t*, uint32_t) -> bool {
    throw Rtl::EOSError(1223, "The operation was canceled by the user.");
  };
  EXPECT_EQ(RunMedium(Folder(), {}, declined), 2) << "cancelled by the user";
}

TEST_F(Medium, TheShellWaitsAndReportsTheExitCode) {
  Put("kalor", "Zemblo.exe");
  uint32_t code = 0;
  EXPECT_TRUE(ShellExecuteAndWait(Join(Join(Dir.Path(), "kalor"), "Zemblo.exe"), "", &code, 0x7FFFFFFF));
  // The fixture program exits with 3.
  EXPECT_EQ(code, 3u);
  // A missing program throws EOSError.
  EXPECT_THROW(ShellExecuteAndWait(Join(Dir.Path(), "missing.exe"), "", &code, 1000), Rtl::EOSError);
}

}  // namespace
