/*
 * Loads a file's version block through the system version API and answers queries with
 * VerQueryValueW. Open asks for the size, reads the block into a buffer that TApiBlock owns, and
 * every query result points into that buffer, so each is copied out before it is returned.
 */
#include "Platform.FileVersion.h"

#include "Platform.Windows.h"

namespace Platform::FileVersion {

namespace {

// The block as the version API reads and queries it.
class TApiBlock final : public IVersionBlock {
public:
  explicit TApiBlock(std::vector<uint8_t> data) : FData(std::move(data)) {}

  std::optional<TFixedInfo> Fixed() const override {
    void* p = nullptr;
    UINT len = 0;
    // The root path yields VS_FIXEDFILEINFO; a shorter value is rejected.
    if (!Query(L"\\", &p, &len) || len < sizeof(VS_FIXEDFILEINFO)) return std::nullopt;
    auto* fixed = static_cast<VS_FIXEDFILEINFO*>(p);
    return TFixedInfo{fixed->dwFileVersionMS, fixed->dwFileVersionLS, fixed->dwProductVersionMS,
                      fixed->dwProductVersionLS};
  }

  std::vector<uint8_t> Translation() const override {
    void* p = nullptr;
    UINT len = 0;
    if (!Query(L"\\VarFileInfo\\Translation", &p, &len)) return {};
    auto* b = static_cast<uint8_t*>(p);
    return std::vector<uint8_t>(b, b + len);
  }

  std::optional<std::string> Text(const std::string& subBlock) const override {
    void* p = nullptr;
    UINT len = 0;
    if (!Query(Win32::Wide(subBlock).c_str(), &p, &len)) return std::nullopt;
    // A zero length gives an empty string; otherwise the text is read up to its terminator.
    return len ? Win32::Narrow(static_cast<const wchar_t*>(p)) : std::string();
  }

private:
  bool Query(const wchar_t* path, void** p, UINT* len) const {
    return VerQueryValueW(FData.data(), path, p, len) != 0;
  }
  std::vector<uint8_t> FData;
};

}  // namespace

std::unique_ptr<IVersionBlock> Open(const std::string& fileName) {
  std::wstring name = Win32::WidePath(fileName);
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
  // A size of 0 means the file has no version information or could not be read.
  if (size == 0) return nullptr;
  std::vector<uint8_t> data(size);
  if (!GetFileVersionInfoW(name.c_str(), 0, size, data.data())) return nullptr;
  return std::make_unique<TApiBlock>(std::move(data));
}

}  // namespace Platform::FileVersion
