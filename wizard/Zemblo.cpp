// Zemblo: the express update wizard.
#include <memory>

#include "dlgEasySetup.h"
#include "platform/Platform.Controls.h"
#include "platform/Platform.Entry.h"
#include "Modules/TarvelKalor/Common/Tk_KalorStorage.WebDAV.h"
#include "Modules/TarvelKalor/Common/Tk_Storage.FileSystemConnection.h"
#include "sysinfo/SysInfo.Core.Kalor6.h"

int ProgramMain() {
  using namespace Platform::Controls;
  // The client descriptions read where the user moved the client's folders.
  SysInfo::Core::Kalor6::LoadAllFolderOverrides();
  // The connection classes the client's connections file may hold, in the units' order.
  Tk_Storage::FileSystemConnection::RegisterUnit();
  Tk_KalorStorage::WebDAV::RegisterUnit();
  auto& app = TApplication::Instance();
  app.SetBackend(CreateNativeBackend());
  auto form = std::make_unique<dlgEasySetup::TfrmEasySetup>();
  app.Attach(*form);  // the window exists (hidden) while the form is being created
  Dispatch([&] { form->FormCreate(); });
  app.Run(*form);
  form.reset();
  SysInfo::Core::Kalor6::ClearAllFolderOverrides();
  return 0;
}
