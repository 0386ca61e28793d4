#pragma once
// The log of one run, kept in files as it is written: each line with the local date and time,
// in UTF-8. Lines written before a file is added go to it first, so that the run's own log
// (in its backup folder, known only once the run starts) holds everything. A file that cannot
// be written is left out: the log never stops an update.
#include <string>
#include <vector>

#include "platform/Platform.Files.h"

namespace Update::Log {

class TUpdateLog {
public:
  // Adds a file the log goes to, after what it already holds; false when it cannot be opened.
  bool AddFile(const std::string& path);
  void Line(const std::string& text);
  const std::vector<std::string>& Lines() const { return FLines; }

private:
  void WriteTo(Platform::Files::TFile& file, const std::string& line);
  std::vector<std::string> FLines;  // as written, with their times
  std::vector<Platform::Files::TFile> FFiles;
};

}  // namespace Update::Log
