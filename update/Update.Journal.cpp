/*
 * Writes and reads the journal as a header line followed by one record per line, with fields
 * separated by tabs and escaped. TJournalWriter gathers records with Add and writes them in one
 * piece with Commit, optionally flushed to the disk; Open writes the header, without which the
 * readers ignore the file. ReadJournal parses the whole file, while EndingKind and
 * IsFinished(path) read only the header and at most the last 4096 bytes to tell whether the run
 * ended.
 */
#include "Update.Journal.h"

#include <algorithm>

#include "platform/Platform.Folders.h"

namespace Update::Journal {

namespace Files = Platform::Files;

namespace {

constexpr const char* kHeader = "zemblo-journal 1";

// Fields are separated by tabs; the few characters that would break a line are escaped with
// "%" and two hexadecimal digits, so Windows paths stay readable.
std::string Escape(const std::string& field) {
  std::string out;
  for (char c : field) {
    // Example: a tab becomes "%09" and "%" itself becomes "%25", so Unescape never mistakes a
    // literal percent sign for an escape.
    if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
      static const char* const kDigits = "0123456789ABCDEF";
      out += '%';
      out += kDigits[(static_cast<unsigned char>(c) >> 4) & 15];
      out += kDigits[static_cast<unsigned char>(c) & 15];
    } else {
      out += c;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A "%" is decoded only when both following characters are upper-case hexadecimal digits; "%2"
    // at the end or "%zz" is kept as typed.
    const int high = i + 2 < field.size() ? HexDigit(field[i + 1]) : -1, low = high >= 0 ? HexDigit(field[i + 2]) : -1;
    if (field[i] == '%' && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

bool TJournalWriter::Open(const std::string& path) {
  FPath = path;
  // The header is flushed to the file and its folder before Open reports success, so the journal
  // exists on the disk before the first record announces a change.
  Files::ForceDirectories(Files::FolderOf(path));
  FFile = Files::TFile::Open(path, Files::fmCreate | Files::fmShareDenyWrite);
  if (!FFile.IsOpen()) return false;
  const std::string header = std::string(kHeader) + "\n";
  return FFile.Write(header.data(), static_cast<int64_t>(header.size())) == static_cast<int64_t>(header.size()) &&
         FFile.Flush() && Files::FlushFolder(Files::FolderOf(path));
}

bool TJournalWriter::Append(const std::string& path) {
  FPath = path;
  FFile = Files::TFile::Open(path, Files::fmOpenReadWrite | Files::fmShareDenyWrite);
  // The header is not checked; records go after whatever the file holds.
  return FFile.IsOpen() && FFile.Seek(0, Files::TSeekOrigin::End) >= 0;
}

bool TJournalWriter::Add(const TRecord& record) {
  FPending += Escape(record.Kind);
  for (const auto& field : record.Fields) FPending += "\t" + Escape(field);
  FPending += "\n";
  // The record is kept even when no file is open; the result only says whether a Commit can write
  // it.
  return FFile.IsOpen();
}

bool TJournalWriter::Commit(bool flush) {
  if (!FFile.IsOpen()) return false;
  const auto size = static_cast<int64_t>(FPending.size());
  const bool written = FFile.Write(FPending.data(), size) == size;
  // The kept records are dropped whether or not the write succeeded, so the next Commit never
  // writes them a second time.
  FPending.clear();
  return written && (!flush || FFile.Flush());
}

std::vector<TRecord> ReadJournal(const std::string& path) {
  std::vector<TRecord> records;
  Files::TFile file = Files::TFile::Open(path, Files::fmOpenRead | Files::fmShareDenyNone);
  if (!file.IsOpen()) return records;
  std::string text;
  char buffer[65536];
  for (int64_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  std::size_t at = text.find('\n');
  // A file whose first line is not exactly the header yields no records at all.
  if (at == std::string::npos || text.substr(0, at) != kHeader) return records;
  for (++at; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a record the crash cut short never took effect
    TRecord record;
    std::size_t start = at;
    bool first = true;
    for (;;) {
      std::size_t tab = text.find('\t', start);
      // A tab found beyond this line's end belongs to a later record, so the field stops at the
      // line's end. Example: "replace\tC:\\a\t12" gives Kind "replace" and Fields {"C:\\a", "12"}.
      std::size_t stop = tab == std::string::npos || tab > end ? end : tab;
      std::string field = Unescape(text.substr(start, stop - start));
      if (first) record.Kind = field;
      else record.Fields.push_back(field);
      first = false;
      if (stop == end) break;
      start = stop + 1;
    }
    records.push_back(std::move(record));
    at = end + 1;
  }
  return records;
}

bool IsFinished(const std::vector<TRecord>& records) {
  return !records.empty() && (records.back().Kind == "done" || records.back().Kind == "rolled back");
}

bool IsFinished(const std::string& path) { return !EndingKind(path).empty(); }

std::string EndingKind(const std::string& path) {
  Files::TFile file = Files::TFile::Open(path, Files::fmOpenRead | Files::fmShareDenyNone);
  if (!file.IsOpen()) return {};
  const std::string header = std::string(kHeader) + "\n";
  const int64_t size = file.Size();
  std::string text(header.size(), '\0');
  // A file no longer than the header holds no records and is treated as unfinished.
  if (size <= static_cast<int64_t>(header.size()) || file.ReadAt(text.data(), static_cast<int64_t>(text.size()), 0) !=
                                                         static_cast<int64_t>(text.size()) || text != header)
    return {};
  // The last whole line; the records that end a run are short, so a line that does not fit
  // in the tail read is none of them.
  constexpr int64_t kTail = 4096;
  // Starting one byte before the header's end keeps the header's newline in the tail, so the first
  // record still has a newline before it. With the 17-byte header and a 100-byte file, from is 16;
  // with a 10000-byte file, from is 5904.
  const int64_t from = std::max<int64_t>(static_cast<int64_t>(header.size()) - 1, size - kTail);
  text.assign(static_cast<std::size_t>(size - from), '\0');
  if (file.ReadAt(text.data(), static_cast<int64_t>(text.size()), from) != static_cast<int64_t>(text.size())) return {};
  const std::size_t end = text.rfind('\n');  // a line cut short by a crash never took effect
  const std::size_t start = end == 0 || end == std::string::npos ? std::string::npos : text.rfind('\n', end - 1);
  if (start == std::string::npos) return {};
  // The kind is the text up to the first tab or the line's end, unescaped the way ReadJournal does
  // it.
  const std::string kind = Unescape(text.substr(start + 1, std::min(text.find('\t', start + 1), end) - start - 1));
  return kind == "done" || kind == "rolled back" ? kind : std::string();
}

}  // namespace Update::Journal
