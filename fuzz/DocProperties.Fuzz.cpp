// Reads arbitrary bytes as a document's properties text: reading never fails, and what it
// reads, written and read again, comes back the same (the text form is stable after one trip).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Modules/TarvelKalor/Common/Tk.Doc.Properties.h"
#include "rtl/Rtl.Streams.h"

using Tk::Doc::Properties::TTkDocCommonProperties;

namespace {
std::string Written(const TTkDocCommonProperties& p) {
  Rtl::TStringStream out;
  p.SaveToStream(out);
  return out.DataString();
}
TTkDocCommonProperties Read(const std::string& bytes) {
  Rtl::TStringStream in(bytes);
  TTkDocCommonProperties p;
  p.LoadFromStream(in);
  return p;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TTkDocCommonProperties first = Read(std::string(reinterpret_cast<const char*>(data), size));
  const std::string once = Written(first);
  const std::string twice = Written(Read(once));
  if (once != twice) std::abort();
  return 0;
}
