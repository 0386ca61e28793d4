// Reads arbitrary bytes as stored variants (nested arrays included) and the other typed
// values of the stream helper: every read must end in a value or a clean error, never a
// crash, a stack overflow or an allocation beyond the input's size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/Common/Common.Helpers.Classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rtl::TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
  Common::Helpers::Classes::TStreamHelper helper(stream);
  try {
    for (int i = 0; i < 16 && stream.Position() < stream.Size(); ++i) helper.ReadVariant();
  } catch (const Rtl::Exception&) {
  }
  stream.SetPosition(0);
  try {
    Rtl::TStringList list;
    helper.ReadTStrings(list, true);
    std::vector<int32_t> ints;
    helper.ReadListInteger(ints);
    helper.ReadString();
  } catch (const Rtl::Exception&) {
  }
  return 0;
}
