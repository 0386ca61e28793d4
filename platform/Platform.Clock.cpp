/*
 * LocalNow returns the override when one is set, and otherwise the system clock.
 */
#include "Platform.Clock.h"

namespace Platform::Clock {

TLocalTime SystemLocalNow();

TOverride<TLocalTime> gLocalTime;

TLocalTime LocalNow() {
  if (auto fixed = gLocalTime.Get()) return *fixed;
  return SystemLocalNow();
}

}  // namespace Platform::Clock
