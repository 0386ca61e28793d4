// Reads arbitrary bytes with the filer: every operation must end in a value or a clean
// error, never a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/Common/Common.Filer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string program(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
  std::string input(reinterpret_cast<const char*>(data), size);
  Common::Filer::TTkFiler filer(new Rtl::TStringStream(input.substr(program.size())), true);
  try {
    for (unsigned char op : program) {
      switch (op % 12) {
        case 0: filer.ReadString(); break;
        case 1: filer.ReadStringA(); break;
        case 2: filer.ReadStringW(); break;
        case 3: filer.ReadInt32(); break;
        case 4: filer.ReadBoolean(); break;
        case 5: filer.ReadExtended(); break;
        case 6: filer.ReadCurr64(); break;
        case 7: filer.ReadListBegin(); break;
        case 8: filer.ReadNextItem(); break;
        case 9: filer.ReadListEnd(); break;
        case 10: filer.CheckSignature(op); break;
        case 11:
          filer.ReadListBegin();
          for (int i = 0; i < 64 && !filer.EOL(); ++i) {
            filer.ReadString();
            filer.ReadNextItem();
          }
          filer.ReadListEnd();
          break;
      }
    }
  } catch (const Rtl::Exception&) {
  }
  return 0;
}
