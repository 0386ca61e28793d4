#include "Platform.Process.h"

#include "Platform.Windows.h"

#include <shellapi.h>

namespace Platform::Process {

std::string SystemExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n < buffer.size()) return Win32::Narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> SystemCommandLineArgs() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; argv && i < argc; ++i) args.push_back(Win32::Narrow(argv[i]));
  if (argv) LocalFree(argv);
  return args;
}

}  // namespace Platform::Process
