#include "Platform.Files.h"

#include <utility>

#include "Platform.Locale.h"
#include "../rtl/Rtl.Text.h"

namespace Platform::Files {

TFile::TFile(TFile&& other) noexcept : FHandle(std::exchange(other.FHandle, -1)) {}
TFile& TFile::operator=(TFile&& other) noexcept {
  if (this != &other) {
    Close();
    FHandle = std::exchange(other.FHandle, -1);
  }
  return *this;
}
TFile::~TFile() { Close(); }
bool TFile::IsOpen() const { return FHandle != -1; }

namespace {

bool Match(const std::u32string& name, std::size_t n, const std::u32string& mask, std::size_t m) {
  while (m < mask.size()) {
    char32_t c = mask[m];
    if (c == U'*') {
      for (std::size_t k = n; k <= name.size(); ++k)
        if (Match(name, k, mask, m + 1)) return true;
      return false;
    }
    if (n >= name.size()) {
      // A trailing "." of the mask matches the end of a name without extension.
      return c == U'.' && m + 1 == mask.size();
    }
    if (c != U'?' && c != name[n]) return false;
    ++n;
    ++m;
  }
  return n == name.size();
}

}  // namespace

double FileTicksToDateTime(int64_t ticks) {
  // 109205 days lie between 1 January 1601 and 30 December 1899.
  constexpr int64_t kTicksPerDay = 864000000000;
  return static_cast<double>(ticks / kTicksPerDay - 109205) + static_cast<double>(ticks % kTicksPerDay) / kTicksPerDay;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*" || mask == "*") return true;
  std::string upperName = Locale::UpperCase(name), upperMask = Locale::UpperCase(mask);
  return Match(Rtl::Utf8ToUtf32(upperName), 0, Rtl::Utf8ToUtf32(upperMask), 0);
}

}  // namespace Platform::Files
