/*
 * Fills the local time field by field from the Windows GetLocalTime call.
 */
#include "Platform.Clock.h"

#include "Platform.Windows.h"

namespace Platform::Clock {

TLocalTime SystemLocalNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return TLocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

}  // namespace Platform::Clock
