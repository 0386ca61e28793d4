#pragma once
// Shell services.
#include <cstdint>

namespace Platform::Shell {

// The system's small-icon image list and how many images it held when asked.
struct TImageList {
  intptr_t Handle = 0;
  int Count = 0;
};
TImageList SystemSmallImageList();

}  // namespace Platform::Shell
