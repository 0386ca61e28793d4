#pragma once
// Builds item containers for tests (the program itself only reads them), so that fixtures
// are made by code that shows what they hold.
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

struct TContainerItem {
  std::string Name;      // ANSI bytes
  std::string WorkData;  // ANSI bytes
  std::string Data;
};

struct TContainerSpec {
  int Version = 5;
  bool Sorted = false;
  int32_t ExtraHeader = 0;  // version 5: header bytes beyond the first 12
  std::vector<TContainerItem> Items;
};

inline void PutLe(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A short text with the narrowest width that holds its length.
inline void PutShortText(std::string& out, const std::string& text) {
  uint32_t n = static_cast<uint32_t>(text.size());
  int width = n == 0 ? 0 : n < 0x100 ? 1 : n < 0x10000 ? 2 : 4;
  out += static_cast<char>(width);
  PutLe(out, n, width);
  out += text;
}

inline std::string BuildContainer(const TContainerSpec& spec) {
  std::string header = "SDB";
  header += static_cast<char>(spec.Version);
  std::string names;
  for (const auto& item : spec.Items) {
    PutShortText(names, item.Name);
    PutShortText(names, item.WorkData);
  }
  std::size_t headerSize = spec.Version == 4 ? 8 : 8 + 12 + static_cast<std::size_t>(spec.ExtraHeader);
  std::size_t tableAt = headerSize + names.size();
  std::size_t entry = spec.Version == 4 ? 8 : 12;
  std::size_t dataAt = tableAt + entry * spec.Items.size();
  if (spec.Version == 4) {
    PutLe(header, spec.Items.size(), 4);
  } else {
    PutLe(header, 12 + static_cast<uint32_t>(spec.ExtraHeader), 4);
    PutLe(header, spec.Items.size(), 4);
    PutLe(header, tableAt, 4);
    PutLe(header, spec.Sorted ? 1 : 0, 4);
    header += std::string(static_cast<std::size_t>(spec.ExtraHeader), '\x5A');
  }
  std::string table, data;
  for (const auto& item : spec.Items) {
    PutLe(table, dataAt + data.size(), spec.Version == 4 ? 4 : 8);
    PutLe(table, item.Data.size(), 4);
    data += item.Data;
  }
  return header + names + table + data;
}

}  // namespace TestSupport
