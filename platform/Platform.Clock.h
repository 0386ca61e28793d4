#pragma once
// The local wall clock, with a scoped override for tests.
#include <optional>

namespace Platform::Clock {

struct TLocalTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

TLocalTime LocalNow();

class ScopedLocalTime {
public:
  explicit ScopedLocalTime(const TLocalTime& time);
  ~ScopedLocalTime();
  ScopedLocalTime(const ScopedLocalTime&) = delete;
  ScopedLocalTime& operator=(const ScopedLocalTime&) = delete;

private:
  std::optional<TLocalTime> FPrevious;
};

}  // namespace Platform::Clock
