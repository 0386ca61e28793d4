/*
 * Holds the process's current format settings. FormatSettings loads the user's settings once, and
 * ScopedFormatSettings swaps in others for its lifetime and restores the previous ones on
 * destruction.
 */
#include "Platform.Locale.h"

#include <mutex>
#include <optional>

namespace Platform::Locale {

namespace {
std::once_flag gInitOnce;
TFormatSettings gCurrent;
}  // namespace

const TFormatSettings& FormatSettings() {
  std::call_once(gInitOnce, [] { gCurrent = UserFormatSettings(); });
  return gCurrent;
}

// FormatSettings() runs first in the initializer, so the one-time load cannot later overwrite the
// replacement.
ScopedFormatSettings::ScopedFormatSettings(const TFormatSettings& settings) : FPrevious(FormatSettings()) {
  gCurrent = settings;
}
ScopedFormatSettings::~ScopedFormatSettings() { gCurrent = FPrevious; }

}  // namespace Platform::Locale
