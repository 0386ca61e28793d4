#pragma once
// The local wall clock, with a scoped override for tests.
#include "Platform.Override.h"

namespace Platform::Clock {

struct TLocalTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

TLocalTime LocalNow();

extern TOverride<TLocalTime> gLocalTime;

class ScopedLocalTime : TScopedOverride<TLocalTime> {
public:
  explicit ScopedLocalTime(const TLocalTime& time) : TScopedOverride(gLocalTime, time) {}
};

}  // namespace Platform::Clock
