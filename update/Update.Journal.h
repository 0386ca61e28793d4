#pragma once
// The write-ahead journal of one update run: a plain text file in the run's backup folder,
// one record a line, each flushed to the disk before the change it announces. Recovery and
// rollback read it back.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.Files.h"

namespace Update::Journal {

// One record: its kind ("begin", "backup", "replace", "add", "settings", "done", "rolled back")
// and its fields (paths, sizes, SHA-256 digests in hexadecimal).
struct TRecord {
  std::string Kind;
  std::vector<std::string> Fields;
  friend bool operator==(const TRecord&, const TRecord&) = default;
};

class TJournalWriter {
public:
  // Creates the journal (and its folder); false when that fails.
  bool Open(const std::string& path);
  // Opens an existing journal to add records at its end.
  bool Append(const std::string& path);
  bool IsOpen() const { return FFile.IsOpen(); }
  // Appends the record and flushes it to the disk; false when that failed.
  bool Write(const TRecord& record) { return Add(record) && Commit(true); }
  // Keeps the record to be written by the next Commit (so that a batch is one write).
  bool Add(const TRecord& record);
  // Writes the kept records to the file (a process that dies from here on leaves them) and,
  // when asked, flushes them to the disk (so that a power loss leaves them too).
  bool Commit(bool flush);
  const std::string& Path() const { return FPath; }
  void Close() { FFile.Close(); }

private:
  std::string FPath;
  std::string FPending;
  Platform::Files::TFile FFile;
};

// The records of a journal, in order; a last line cut short by a crash is dropped.
std::vector<TRecord> ReadJournal(const std::string& path);
// True when the run's last record says how it ended ("done" or "rolled back").
bool IsFinished(const std::vector<TRecord>& records);
// The same for a journal file, reading only its first line and its end (a journal of a large
// run is megabytes, and every past run's journal is looked at when the wizard starts).
bool IsFinished(const std::string& path);
// The kind of a journal file's last whole record when it is one that ends a run ("done",
// "rolled back"); empty otherwise. Read as above.
std::string EndingKind(const std::string& path);

}  // namespace Update::Journal
