/*
 * Reads version information by parsing the PE file itself through OpenPeFile.
 */
#include "Platform.FileVersion.h"

namespace Platform::FileVersion {

std::unique_ptr<IVersionBlock> Open(const std::string& fileName) { return OpenPeFile(fileName); }

}  // namespace Platform::FileVersion
