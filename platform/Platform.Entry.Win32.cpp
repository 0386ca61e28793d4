#include "Platform.Entry.h"

#include "Platform.Windows.h"

#include <objbase.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Shell link objects and the folder dialog need the component library on this thread.
  OleInitialize(nullptr);
  int code = ProgramMain();
  OleUninitialize();
  return code;
}
