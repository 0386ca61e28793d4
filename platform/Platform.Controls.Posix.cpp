#include "Platform.Controls.h"

namespace Platform::Controls {

// No real windows here: the headless backend serves every program.
std::unique_ptr<TBackend> CreateNativeBackend() { return nullptr; }

}  // namespace Platform::Controls
