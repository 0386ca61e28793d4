// Runvel: the launcher at the root of the medium. It has no window of its own.
#include <cstdio>

#include "Runvel.Launcher.h"
#include "platform/Platform.Controls.h"
#include "platform/Platform.Entry.h"
#include "platform/Platform.Process.h"

int ProgramMain() {
  using namespace Platform::Controls;
  std::string exe = Platform::Process::ExecutablePath();
  try {
    return Runvel::Launcher::RunMedium(exe.substr(0, exe.find_last_of("\\/") + 1), Platform::Process::CommandLineArgs());
  } catch (const std::exception& e) {
    // The top-level handler: the error's message, and a failed exit.
    std::fprintf(stderr, "%s\n", e.what());
    auto& app = TApplication::Instance();
    app.SetBackend(CreateNativeBackend());
    app.ShowException(e);
    return 1;
  }
}
