// Reads arbitrary bytes as a PROPFIND answer into listing entries: every answer must end in a
// listing or a clean error (not XML, a response without href, a bad escape), never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/Common/Common.Net.WebDAV.h"
#include "rtl/Rtl.Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rtl::TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const auto document = Common::XMLUtils::LoadXMLStream(stream, "");
    const Common::Net::WebDAV::TPropFind listing(document->DocumentElement());
  } catch (const Rtl::Exception&) {
  }
  return 0;
}
