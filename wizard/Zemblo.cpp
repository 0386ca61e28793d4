// Zemblo: the express update wizard.
#include <memory>

#include "dlgEasySetup.h"
#include "platform/Platform.Controls.h"
#include "platform/Platform.Entry.h"

int ProgramMain() {
  using namespace Platform::Controls;
  auto& app = TApplication::Instance();
  app.SetBackend(CreateNativeBackend());
  auto form = std::make_unique<dlgEasySetup::TfrmEasySetup>();
  app.Attach(*form);  // the window exists (hidden) while the form is being created
  Dispatch([&] { form->FormCreate(); });
  app.Run(*form);
  return 0;
}
