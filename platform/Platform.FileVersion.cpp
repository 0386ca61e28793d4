/*
 * Reads a file's version information by parsing bytes without the system version API. OpenPeFile
 * reads the whole file, ExtractVersionResource walks the PE headers and resource directory to copy
 * out the version resource, and TRawBlock answers queries on that copy. Each query parses again
 * from the root through ReadNode and Find, with nothing cached.
 */
#include "Platform.FileVersion.h"

#include <cstring>

#include "../rtl/Rtl.Text.h"
#include "Platform.Files.h"

namespace Platform::FileVersion {

namespace {

// Little-endian reads with no bounds check; the callers check ranges first.
uint16_t U16(const std::vector<uint8_t>& b, std::size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& b, std::size_t at) { return U16(b, at) | (uint32_t(U16(b, at + 2)) << 16); }
// Rounds up to a multiple of 4: 5 and 8 both give 8.
std::size_t Align4(std::size_t v) { return (v + 3) & ~std::size_t(3); }

// One node of VS_VERSIONINFO: wLength, wValueLength, wType, key, value, children.
struct TNode {
  std::size_t Start = 0, End = 0;  // the node's bytes
  std::u16string Key;
  std::size_t ValueAt = 0, ValueBytes = 0;
  bool IsText = false;
  std::size_t ChildrenAt = 0;
};

// The value starts 4-byte aligned after the key's terminator: for the root key VS_VERSION_INFO (15
// units) the key ends at 36, the terminator at 38, so the value starts at 40. A length under 6,
// past limit, or a key without terminator is rejected.
std::optional<TNode> ReadNode(const std::vector<uint8_t>& b, std::size_t at, std::size_t limit) {
  if (at + 6 > limit) return std::nullopt;
  TNode n;
  n.Start = at;
  std::size_t length = U16(b, at);
  if (length < 6 || at + length > limit) return std::nullopt;
  n.End = at + length;
  std::size_t valueLength = U16(b, at + 2);
  n.IsText = U16(b, at + 4) == 1;
  std::size_t p = at + 6;
  while (p + 1 < n.End && U16(b, p) != 0) {
    n.Key += static_cast<char16_t>(U16(b, p));
    p += 2;
  }
  if (p + 1 >= n.End) return std::nullopt;
  p = Align4(p + 2);
  n.ValueAt = p;
  // Text values count their length in 16-bit units, binary ones in bytes; a value running past the
  // node is cut to the node's end.
  n.ValueBytes = n.IsText ? valueLength * 2 : valueLength;
  if (n.ValueAt + n.ValueBytes > n.End) n.ValueBytes = n.End > n.ValueAt ? n.End - n.ValueAt : 0;
  n.ChildrenAt = Align4(n.ValueAt + n.ValueBytes);
  return n;
}

// Case-insensitive for ASCII letters only; other units must match exactly.
bool SameKey(const std::u16string& a, const std::string& b) {
  std::u16string wb = Rtl::Utf8ToUtf16(b);
  if (a.size() != wb.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = wb[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

class TRawBlock final : public IVersionBlock {
public:
  explicit TRawBlock(std::vector<uint8_t> block) : FBlock(std::move(block)) {}

  std::optional<TFixedInfo> Fixed() const override {
    auto root = ReadNode(FBlock, 0, FBlock.size());
    // Needs the fixed-info signature and at least 52 bytes; the version words follow the signature
    // and the structure version, at offsets 8 to 20.
    if (!root || root->ValueBytes < 52 || U32(FBlock, root->ValueAt) != 0xFEEF04BD) return std::nullopt;
    TFixedInfo f;
    f.FileVersionMS = U32(FBlock, root->ValueAt + 8);
    f.FileVersionLS = U32(FBlock, root->ValueAt + 12);
    f.ProductVersionMS = U32(FBlock, root->ValueAt + 16);
    f.ProductVersionLS = U32(FBlock, root->ValueAt + 20);
    return f;
  }

  std::vector<uint8_t> Translation() const override {
    auto n = Find("\\VarFileInfo\\Translation");
    if (!n) return {};
    return std::vector<uint8_t>(FBlock.begin() + n->ValueAt, FBlock.begin() + n->ValueAt + n->ValueBytes);
  }

  std::optional<std::string> Text(const std::string& subBlock) const override {
    auto n = Find(subBlock);
    if (!n || !n->IsText) return std::nullopt;
    std::u16string text;
    for (std::size_t p = n->ValueAt; p + 1 < n->ValueAt + n->ValueBytes; p += 2) {
      char16_t c = static_cast<char16_t>(U16(FBlock, p));
      if (c == 0) break;
      text += c;
    }
    return Rtl::Utf16ToUtf8(text);
  }

private:
  // Splits the path at backslashes, skipping leading and repeated ones, and for each part takes
  // the first child whose key matches, stepping between siblings at 4-byte-aligned ends. A missing
  // part yields nothing; an empty path yields the root.
  std::optional<TNode> Find(const std::string& path) const {
    auto node = ReadNode(FBlock, 0, FBlock.size());
    std::size_t start = 0;
    while (node && start < path.size()) {
      while (start < path.size() && path[start] == '\\') ++start;
      if (start >= path.size()) break;
      std::size_t end = path.find('\\', start);
      if (end == std::string::npos) end = path.size();
      std::string part = path.substr(start, end - start);
      start = end;
      std::optional<TNode> found;
      for (std::size_t at = node->ChildrenAt; at < node->End;) {
        auto child = ReadNode(FBlock, at, node->End);
        if (!child) break;
        if (SameKey(child->Key, part)) {
          found = child;
          break;
        }
        at = Align4(child->End);
      }
      node = found;
    }
    return node;
  }

  std::vector<uint8_t> FBlock;
};

// The RT_VERSION resource of a PE image, or nothing.
std::vector<uint8_t> ExtractVersionResource(const std::vector<uint8_t>& f) {
  auto fits = [&](std::size_t at, std::size_t n) { return at <= f.size() && n <= f.size() - at; };
  if (!fits(0, 64) || f[0] != 'M' || f[1] != 'Z') return {};
  // The DOS header field at 0x3C gives the PE signature's offset; the section count is at +6, the
  // optional header size at +20, the optional header at +24.
  std::size_t pe = U32(f, 0x3C);
  if (!fits(pe, 24) || std::memcmp(&f[pe], "PE\0\0", 4) != 0) return {};
  std::size_t sections = U16(f, pe + 6);
  std::size_t optSize = U16(f, pe + 20);
  std::size_t opt = pe + 24;
  if (!fits(opt, optSize) || optSize < 2) return {};
  uint16_t magic = U16(f, opt);
  std::size_t dirs = opt + (magic == 0x20B ? 112 : 96);  // data directories of PE32+ / PE32
  if (!fits(dirs, 8 * 3) || dirs + 8 * 3 > opt + optSize) return {};
  uint32_t rsrcRva = U32(f, dirs + 8 * 2);
  if (rsrcRva == 0) return {};
  std::size_t table = opt + optSize;
  if (!fits(table, sections * 40)) return {};
  // Uses the raw size when the virtual size is 0 and requires the RVA to lie in raw data: section
  // at 0x3000, raw at 0x400 maps 0x3010 to 0x410.
  auto toOffset = [&](uint32_t rva) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < sections; ++i) {
      std::size_t s = table + i * 40;
      uint32_t va = U32(f, s + 12), vsize = U32(f, s + 8), raw = U32(f, s + 20), rawSize = U32(f, s + 16);
      uint32_t size = vsize ? vsize : rawSize;
      if (rva >= va && rva - va < size && rva - va < rawSize) return std::size_t(raw) + (rva - va);
    }
    return std::nullopt;
  };
  auto base = toOffset(rsrcRva);
  if (!base) return {};
  // Three levels: type (RT_VERSION = 16), then the first name, then the first language.
  std::size_t dir = *base;
  for (int level = 0; level < 3; ++level) {
    if (!fits(dir, 16)) return {};
    // Each directory has a 16-byte header whose last two words count named and ID entries,
    // followed by 8-byte entries.
    std::size_t named = U16(f, dir + 12), ids = U16(f, dir + 14);
    std::optional<uint32_t> next;
    for (std::size_t e = 0; e < named + ids; ++e) {
      std::size_t entry = dir + 16 + e * 8;
      if (!fits(entry, 8)) return {};
      uint32_t id = U32(f, entry);
      if (level == 0 && id != 16) continue;
      next = U32(f, entry + 4);
      break;
    }
    if (!next) return {};
    // The high bit marks a subdirectory; offsets are relative to the resource section's start.
    // Levels 0 and 1 must lead to subdirectories, level 2 to a data entry holding the data RVA and
    // size.
    bool isDir = (*next & 0x80000000u) != 0;
    std::size_t target = *base + (*next & 0x7FFFFFFFu);
    if (level < 2) {
      if (!isDir) return {};
      dir = target;
    } else {
      if (isDir || !fits(target, 16)) return {};
      auto data = toOffset(U32(f, target));
      uint32_t size = U32(f, target + 4);
      if (!data || !fits(*data, size)) return {};
      return std::vector<uint8_t>(f.begin() + *data, f.begin() + *data + size);
    }
  }
  return {};
}

}  // namespace

std::unique_ptr<IVersionBlock> FromRawBlock(std::vector<uint8_t> block) {
  return std::make_unique<TRawBlock>(std::move(block));
}

// The whole file is read into memory; an unopenable, empty or short-read file, or one without a
// version resource, gives nullptr.
std::unique_ptr<IVersionBlock> OpenPeFile(const std::string& fileName) {
  auto file = Files::TFile::Open(fileName, Files::fmOpenRead | Files::fmShareDenyNone);
  if (!file.IsOpen()) return nullptr;
  int64_t size = file.Seek(0, Files::TSeekOrigin::End);
  if (size <= 0 || file.Seek(0, Files::TSeekOrigin::Begin) != 0) return nullptr;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  if (file.Read(bytes.data(), size) != size) return nullptr;
  std::vector<uint8_t> block = ExtractVersionResource(bytes);
  if (block.empty()) return nullptr;
  return FromRawBlock(std::move(block));
}

}  // namespace Platform::FileVersion
