#pragma once
// Helpers shared by the test programs: where the sources and the build are, and
// temporary folders that clean up after themselves.
#include <string>
#include <string_view>

namespace TestSupport {

// Folders as the program under test sees them (Windows paths under Wine).
std::string SourceDir();
std::string BinaryDir();
std::string FixturePath(std::string_view name);        // tests/fixtures/<name>
std::string BuiltFixturePath(std::string_view name);   // <build>/tests/fixtures/<name>
std::string Join(std::string_view folder, std::string_view name);  // with the platform's delimiter

// Writes the file, making its missing folders.
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
// Removes the file or the folder with everything in it.
void RemoveTree(const std::string& path);

// A fresh folder under the system temp folder, removed with everything in it.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string File(std::string_view name) const { return Join(FPath, name); }

private:
  std::string FPath;
};

}  // namespace TestSupport
