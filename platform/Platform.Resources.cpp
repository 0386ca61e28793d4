/*
 * Load chooses between an override folder, read through LoadFile, and the backend's
 * LoadFromProgram. LoadFile is also used by the POSIX backend.
 */
#include "Platform.Resources.h"

#include "Platform.Files.h"
#include "Platform.Folders.h"
#include "../rtl/Rtl.Format.h"

namespace Platform::Resources {

TOverride<std::string> gResourceFolder;
std::optional<std::string> LoadFromProgram(const std::string& name, const std::string& ext);

std::optional<std::string> LoadFile(const std::string& folder, const std::string& name, const std::string& ext) {
  // The name is lower-cased, so "Logo" with ext "png" reads logo.png.
  std::string path = folder + Folders::PathDelimiter() + Rtl::LowerCase(name) + "." + ext;
  auto file = Files::TFile::Open(path, Files::fmOpenRead | Files::fmShareDenyNone);
  if (!file.IsOpen()) return std::nullopt;
  // Seeking to the end gives the size; the file is then rewound for the read.
  int64_t size = file.Seek(0, Files::TSeekOrigin::End);
  file.Seek(0, Files::TSeekOrigin::Begin);
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  // A short read yields none rather than partial data, and an empty file gives an empty string.
  if (size > 0 && file.Read(bytes.data(), size) != size) return std::nullopt;
  return bytes;
}

std::optional<std::string> Load(const std::string& name, const std::string& ext) {
  if (auto folder = gResourceFolder.Get()) return LoadFile(*folder, name, ext);
  return LoadFromProgram(name, ext);
}

}  // namespace Platform::Resources
