// Opens arbitrary bytes as an item container and reads everything in it the ways the
// program does: the reader's tables, every item, item streams and the quick lookup.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lib/Common/Common.TKSimpleDBase64.h"

using namespace Common::TKSimpleDBase64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/dev/shm/zemblo-fuzz-" + std::to_string(getpid()) + ".tkd5";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    Rtl::TMemoryStream info;
    TTKSimpleDBaseReader64::FastGetItemData(path, "Info", info);
  } catch (const Rtl::Exception&) {
  }
  try {
    TTKSimpleDBaseReader64 reader(path);
    reader.GetIndexFromName("Info", false);
    reader.GetIndexFromName("zzz", false);
    for (int i = 0; i < reader.DataCount() && i < 64; ++i) {
      reader.GetIndexFromName(reader.GetItemName(i), false);
      try {
        Rtl::TMemoryStream out;
        reader.GetItemData(i, out);
      } catch (const Rtl::Exception&) {
      }
      auto stream = reader.CreateItemStream(i);
      char buffer[512];
      for (int k = 0; k < 8 && stream->Read(buffer, sizeof buffer) > 0; ++k) {
      }
    }
  } catch (const Rtl::Exception&) {
  }
  return 0;
}
