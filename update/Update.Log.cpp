/*
 * Keeps every time-stamped line in memory and writes it to each file added so far, replaying the
 * earlier lines into a file when it is added.
 */
#include "Update.Log.h"

#include <cstdio>

#include "platform/Platform.Clock.h"

namespace Update::Log {

namespace Files = Platform::Files;

bool TUpdateLog::AddFile(const std::string& path) {
  if (!Files::ForceDirectories(Files::FolderOf(path))) return false;
  Files::TFile file = Files::TFile::Open(path, Files::fmOpenReadWrite | Files::fmShareDenyWrite);
  // An existing file is opened first and only created when that fails; the seek to its end keeps
  // the older content ahead of this run's lines.
  if (!file.IsOpen()) file = Files::TFile::Open(path, Files::fmCreate | Files::fmShareDenyWrite);
  if (!file.IsOpen() || file.Seek(0, Files::TSeekOrigin::End) < 0) return false;  // an earlier log is kept
  for (const auto& line : FLines) WriteTo(file, line);
  FFiles.push_back(std::move(file));
  return true;
}

void TUpdateLog::Line(const std::string& text) {
  const auto t = Platform::Clock::LocalNow();
  char stamp[32];
  // Example stamp: "2024-03-05 09:07:01  ", followed by the text.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d  ", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second);
  FLines.push_back(stamp + text);
  for (auto& file : FFiles) WriteTo(file, FLines.back());
}

void TUpdateLog::WriteTo(Files::TFile& file, const std::string& line) {
  const std::string bytes = line + "\r\n";
  // The result of the write is ignored.
  file.Write(bytes.data(), static_cast<int64_t>(bytes.size()));  // a full disk costs the log, not the update
}

}  // namespace Update::Log
