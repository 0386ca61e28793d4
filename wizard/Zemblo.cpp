// Zemblo: the express update wizard.
#include <memory>

#include "dlgEasySetup.h"
#include "platform/Platform.Controls.h"
#include "platform/Platform.Entry.h"
#include "platform/Platform.Errors.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Process.h"
#include "Modules/TarvelKalor/Common/Tk_KalorStorage.WebDAV.h"
#include "Modules/TarvelKalor/Common/Tk_Storage.FileSystemConnection.h"
#include "sysinfo/SysInfo.Core.Kalor6.h"
#include "update/Update.CommandLine.h"
#include "update/Update.Manifest.h"

namespace {

using namespace Platform::Controls;
using namespace Update::CommandLine;

// Text for whoever started the program: their console, else a message box (none at all
// with /VERYSILENT).
void Tell(const TOptions& options, const std::string& text, bool error) {
  if (Platform::Process::WriteToConsole(text + "\r\n") || options.Mode == TMode::VerySilent) return;
  TApplication::Instance().MessageBox(nullptr, text, "Zemblo", error ? TMsgDlgType::mtError : TMsgDlgType::mtInformation,
                                      TMsgDlgButtons::OK);
}

// The manifest of the program's own medium, beside it.
TExitCode MakeManifest(const TOptions& options) {
  const std::string folder = dlgEasySetup::TfrmEasySetup::ExeFolder();
  const std::string medium = folder.substr(0, folder.size() - 1);
  const auto files = Update::Manifest::PackageFiles(medium, {"ZembloData"}, {"settings.ini"});
  const std::string path = folder + Update::Manifest::kManifestName;
  std::string text, error;
  if (!Update::Manifest::Make(medium, files, text, error)) {
    Tell(options, "Не удалось прочитать пакет: " + error, true);
    return TExitCode::BadCommandLine;
  }
  if (!Platform::Files::WriteFileAtomically(path, text)) {
    const std::string reason = Platform::Errors::SystemErrorMessage(Platform::Errors::LastErrorCode());
    Tell(options, "Не удалось записать \"" + path + "\": " + reason, true);
    return TExitCode::BadCommandLine;
  }
  Tell(options, "Контрольные суммы " + std::to_string(files.size()) + " файлов пакета записаны в \"" + path + "\".", false);
  return TExitCode::Done;
}

}  // namespace

int ProgramMain() {
  const auto args = Platform::Process::CommandLineArgs();
  const auto parsed = Parse(args);
  auto& app = TApplication::Instance();
  app.SetBackend(CreateNativeBackend());
  if (!parsed.Error.empty()) {
    Tell(parsed.Options, parsed.Error + "\r\n\r\n" + UsageText(), true);
    return static_cast<int>(TExitCode::BadCommandLine);
  }
  if (parsed.Options.Help) {
    Tell(parsed.Options, UsageText(), false);
    return static_cast<int>(TExitCode::Done);
  }
  if (parsed.Options.MakeManifest) return static_cast<int>(MakeManifest(parsed.Options));

  // The client descriptions read where the user moved the client's folders.
  SysInfo::Core::Kalor6::LoadAllFolderOverrides();
  // The connection classes the client's connections file may hold, in the units' order.
  Tk_Storage::FileSystemConnection::RegisterUnit();
  Tk_KalorStorage::WebDAV::RegisterUnit();
  auto form = std::make_unique<dlgEasySetup::TfrmEasySetup>();
  form->Options = parsed.Options;
  form->StartRunLog(args);
  app.Attach(*form);  // the window exists (hidden) while the form is being created
  if (form->Unattended() || parsed.Options.Rollback) {
    try {
      form->FormCreate();
    } catch (const ETerminated&) {
      throw;
    } catch (const std::exception& e) {
      // The package's settings could not be read: nothing was touched.
      if (!form->Unattended()) app.ShowException(e);
      form->RunLog.Line(std::string("Ошибка: ") + e.what());
      form->ExitCode = TExitCode::BadCommandLine;
      form->EndRunLog();
      return static_cast<int>(form->ExitCode);
    }
    if (parsed.Options.Mode != TMode::VerySilent) app.Show(*form);
    if (parsed.Options.Rollback) {
      try {
        form->RollBackLastUpdate();
      } catch (const std::exception& e) {
        // Whatever the rollback did not reach is named in its log.
        if (!form->Unattended()) app.ShowException(e);
        form->RunLog.Line(std::string("Ошибка: ") + e.what());
        form->ExitCode = TExitCode::FailedAndRolledBack;
      }
      form->EndRunLog();
    } else {
      form->RunUnattended();
    }
  } else {
    Dispatch([&] { form->FormCreate(); });
    app.Run(*form);
    form->EndRunLog();
  }
  const int code = static_cast<int>(form->ExitCode);
  form.reset();
  SysInfo::Core::Kalor6::ClearAllFolderOverrides();
  return code;
}
