#include "Platform.Clock.h"

#include <mutex>

namespace Platform::Clock {

TLocalTime SystemLocalNow();

namespace {
std::mutex gLock;
std::optional<TLocalTime> gFixed;
}  // namespace

TLocalTime LocalNow() {
  {
    std::lock_guard guard(gLock);
    if (gFixed) return *gFixed;
  }
  return SystemLocalNow();
}

ScopedLocalTime::ScopedLocalTime(const TLocalTime& time) {
  std::lock_guard guard(gLock);
  FPrevious = gFixed;
  gFixed = time;
}

ScopedLocalTime::~ScopedLocalTime() {
  std::lock_guard guard(gLock);
  gFixed = FPrevious;
}

}  // namespace Platform::Clock
