#pragma once
// A client and an update package in a temporary folder, for the update engine's tests: two
// files the package replaces, two it adds, and the client's settings file.
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "update/Update.Transaction.h"

namespace TestSupport {

struct TRecordingReport : Update::Transaction::IUpdateReport {
  std::vector<std::string> Lines, Failures;
  void Log(const std::string& line) override { Lines.push_back(line); }
  void FileProgress(int) override {}
  void Failure(const std::string& text) override { Failures.push_back(text); }
};

struct TCountingControl : Update::Transaction::IUpdateControl {
  int Answers = -1;  // how many questions are answered "go on" (-1: all)
  int Asked = 0;
  bool GoOn() override { return Answers < 0 || Asked++ < Answers; }
};

class TUpdateFixture {
public:
  TUpdateFixture() {
    WriteFile(Package("Data/base.tkd5"), "new base");
    WriteFile(Package("Шаблоны/итог.xlt"), "new template");
    WriteFile(Package("Data/extra.tkd5"), "extra");
    WriteFile(Package("Новая/new.txt"), "new");
    WriteFile(Join(Client(), "Data/base.tkd5"), "old base, longer than the new one");
    WriteFile(Join(Client(), "Шаблоны/итог.xlt"), "old template");
    WriteFile(Join(Client(), "Data/kept.tkd5"), "not in the package");
    WriteFile(Settings(), "<Options ExternalFileExts=\".xls\"/>");
  }
  static constexpr const char* kFiles[] = {"Data/base.tkd5", "Шаблоны/итог.xlt", "Data/extra.tkd5", "Новая/new.txt"};

  static std::string Join(const std::string& a, const std::string& b) { return TestSupport::Join(a, b); }
  std::string Package(const std::string& r) const { return Join(Join(FDir.Path(), "package"), r); }
  std::string Client() const { return Join(FDir.Path(), "client"); }
  std::string BackupRoot() const { return Join(Client(), "ExpressBackup/run"); }
  std::string Backup(const std::string& r) const { return Join(BackupRoot(), r); }
  std::string JournalFile() const { return Join(Client(), "ExpressBackup/run.journal"); }
  std::string Settings() const { return Join(Client(), "Settings/CommonSetting.XML"); }

  Update::Transaction::TPlannedFile Planned(const std::string& r) const {
    return {r, Package(r), Join(Client(), r), Backup(r)};
  }
  std::vector<Update::Transaction::TFileResult> Apply(Update::Transaction::TUpdateTransaction& run) {
    std::vector<Update::Transaction::TPlannedFile> plan;
    for (const char* r : kFiles) plan.push_back(Planned(r));
    return run.Apply(plan, Report, Control).Files;
  }
  Update::Transaction::TFileResult ApplyOne(Update::Transaction::TUpdateTransaction& run, const std::string& r) {
    return run.Apply({Planned(r)}, Report, Control).Files.at(0);
  }

  // Every file under the folder but the backups: relative path (with "/") and content.
  static std::map<std::string, std::string> Tree(const std::string& folder, const std::string& prefix = "") {
    std::map<std::string, std::string> files;
    for (const auto& e : Platform::Files::FindEntries(folder, "*")) {
      if (e.Name == "ExpressBackup") continue;
      const std::string path = folder + Platform::Folders::PathDelimiter() + e.Name;
      if (e.IsDirectory) files.merge(Tree(path, prefix + e.Name + "/"));
      else files[prefix + e.Name] = ReadFile(path);
    }
    return files;
  }
  // The file `r` of a tree is its old version (`before`'s, or absent when it had none) or the
  // package's new one, complete.
  static bool OldOrNew(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& now,
                       const std::string& r, const std::string& newVersion) {
    auto was = before.find(r), is = now.find(r);
    const bool old = was != before.end() ? is != now.end() && is->second == was->second : is == now.end();
    return old || (is != now.end() && is->second == newVersion);
  }
  // The tree after a complete update.
  std::map<std::string, std::string> NewTree(std::map<std::string, std::string> tree) const {
    for (const char* r : kFiles) tree[r] = ReadFile(Package(r));
    return tree;
  }

  const char D = Platform::Folders::PathDelimiter();
  TRecordingReport Report;
  TCountingControl Control;

private:
  TTempDir FDir;
};

}  // namespace TestSupport
