#pragma once
// The package manifest: the SHA-256 of every package file, in the text format of sha256sum
// (a hash, two blanks, the path relative to the medium's folder with "/"), so that vendors can
// make and check it with the standard tools. When a medium carries one, the package is checked
// against it before any client file is touched.
#include <string>
#include <vector>

namespace Update::Manifest {

// Its name, in the folder of the wizard's executable.
constexpr const char* kManifestName = "SHA256SUMS";

// The files a manifest covers: every file under the `folders` of the medium and those of
// `files` that exist, as paths relative to `root` with "/", in byte order.
std::vector<std::string> PackageFiles(const std::string& root, const std::vector<std::string>& folders,
                                      const std::vector<std::string>& files);

// The manifest's text for these files (as `sha256sum` prints it for the same list); false,
// with the error's text, when a file cannot be read.
bool Make(const std::string& root, const std::vector<std::string>& files, std::string& text, std::string& error);

struct TCheck {
  bool Present = false;                // the medium carries a manifest
  std::string Error;                   // the manifest itself is damaged or cannot be read
  std::vector<std::string> Missing;    // listed, not on the medium
  std::vector<std::string> Changed;    // listed with another hash
  std::vector<std::string> Unlisted;   // package files it does not list
  bool Passed() const { return Present && Error.empty() && Missing.empty() && Changed.empty() && Unlisted.empty(); }
  // What failed, naming the first few files of each kind.
  std::string Describe() const;
};

// Checks the package files against the manifest in `root`.
TCheck Verify(const std::string& root, const std::vector<std::string>& packageFiles);

}  // namespace Update::Manifest
