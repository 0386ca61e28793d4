/*
 * Implements the shared test helpers: path joining with the platform delimiter, whole-file reads
 * and writes, and temporary folders that remove themselves. Every path is a UTF-8 string that
 * FsPath turns into a filesystem path.
 */
#include "TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/Platform.Folders.h"
#include "platform/Platform.Guid.h"

namespace TestSupport {

namespace {

std::filesystem::path FsPath(std::string_view utf8) {
  // Building the path from a u8string makes the library read the bytes as UTF-8, so non-ASCII
  // names reach the system intact.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::string SourceDir() { return ZEMBLO_TEST_SOURCE_DIR; }
std::string BinaryDir() { return ZEMBLO_TEST_BINARY_DIR; }

std::string Join(std::string_view folder, std::string_view name) {
  std::string r(folder);
  char d = Platform::Folders::PathDelimiter();
  if (!r.empty() && r.back() != d) r += d;
  // For example, where the delimiter is a backslash, Join("a", "b/c") gives "a\b\c"; a folder that
  // already ends in the delimiter gets no second one.
  for (char c : name) r += c == '/' ? d : c;
  return r;
}

std::string FixturePath(std::string_view name) { return Join(Join(SourceDir(), "tests/fixtures"), name); }
std::string BuiltFixturePath(std::string_view name) { return Join(Join(BinaryDir(), "tests/fixtures"), name); }

void WriteFile(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(FsPath(path).parent_path());
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TTempDir::TTempDir() {
  Platform::Guid::TGUID g;
  Platform::Guid::Create(g);
  char name[40];
  // The name uses only the GUID's first two fields, and a missing temp folder falls back to the
  // current folder.
  std::snprintf(name, sizeof name, "zemblo-test-%08x%04x", g.D1, g.D2);
  FPath = Join(Platform::Folders::TempFolder().value_or("."), name);
  std::filesystem::create_directories(FsPath(FPath));
}

TTempDir::~TTempDir() { RemoveTree(FPath); }

void RemoveTree(const std::string& path) {
  std::error_code ec;
  // Failures are stored in ec and ignored instead of being thrown.
  std::filesystem::remove_all(FsPath(path), ec);
}

}  // namespace TestSupport
