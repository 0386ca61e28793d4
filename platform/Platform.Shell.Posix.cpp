#include "Platform.Shell.h"

namespace Platform::Shell {

// No shell icon list here; trees show no icons.
TImageList SystemSmallImageList() { return {}; }

}  // namespace Platform::Shell
