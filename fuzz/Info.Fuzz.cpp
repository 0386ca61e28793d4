// Reads arbitrary bytes as a database's "Info" item.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/NBData/NBData.Region.Types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rtl::TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
  NBData::Region::Types::TNB_InfoStruct info;
  // The getters run only after a load that did not throw; an Rtl exception from any step ends this
  // input without a fuzzer failure.
  try {
    info.LoadFromStream(stream);
    info.GetPropsStrings();
    info.Code.DBCode("NB", "tkd5");
  } catch (const Rtl::Exception&) {
  }
  return 0;
}
