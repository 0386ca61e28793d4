#pragma once
// The version block of an executable file.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform::FileVersion {

// The numbers of the block's fixed part.
struct TFixedInfo {
  uint32_t FileVersionMS = 0;
  uint32_t FileVersionLS = 0;
  uint32_t ProductVersionMS = 0;
  uint32_t ProductVersionLS = 0;
};

class IVersionBlock {
public:
  virtual ~IVersionBlock() = default;
  // The fixed part ("\").
  virtual std::optional<TFixedInfo> Fixed() const = 0;
  // The raw translation table ("\VarFileInfo\Translation"); empty when missing.
  virtual std::vector<uint8_t> Translation() const = 0;
  // A text value such as "\StringFileInfo\040904E4\CompanyName"; none when missing.
  virtual std::optional<std::string> Text(const std::string& subBlock) const = 0;
};

// The block through the platform's version API (Win32) or our own PE reader (POSIX);
// null when the file has no version block.
std::unique_ptr<IVersionBlock> Open(const std::string& fileName);
// Our own reader: the RT_VERSION resource of a PE file, read without the platform.
std::unique_ptr<IVersionBlock> OpenPeFile(const std::string& fileName);
// A block over raw VS_VERSIONINFO bytes.
std::unique_ptr<IVersionBlock> FromRawBlock(std::vector<uint8_t> block);

}  // namespace Platform::FileVersion
