/*
 * Reads and sets the thread's last Win32 error and turns a code into the system's message text,
 * narrowed from UTF-16.
 */
#include "Platform.Errors.h"

#include "Platform.Windows.h"

namespace Platform::Errors {

uint32_t LastErrorCode() { return GetLastError(); }
void SetLastErrorCode(uint32_t code) { SetLastError(code); }

std::string SystemErrorMessage(uint32_t code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer ? buffer : L"", n);
  if (buffer) LocalFree(buffer);
  // On failure n is 0 and the text empty; otherwise trailing line breaks, spaces and full stops
  // are stripped.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  return Win32::Narrow(text);
}

}  // namespace Platform::Errors
