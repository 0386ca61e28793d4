/*
 * Holds one code page number and converts through the Rtl text functions: GetString turns bytes in
 * that code page into UTF-8, and GetBytes does the reverse.
 */
#pragma once
// A text encoding object for one code page.
#include <cstdint>
#include <string>
#include <string_view>

#include "Rtl.Object.h"
#include "Rtl.Text.h"

namespace Rtl {

class TEncoding : public TObject {
public:
  explicit TEncoding(uint32_t codePage) : FCodePage(codePage) {}
  uint32_t CodePage() const { return FCodePage; }
  std::string GetString(std::string_view bytes) const { return BytesToUtf8(bytes, FCodePage); }
  std::string GetBytes(std::string_view text) const { return Utf8ToBytes(text, FCodePage); }

private:
  uint32_t FCodePage;
};

}  // namespace Rtl
