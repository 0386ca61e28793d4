#pragma once
// The update wizard's window: its components, the page machine, and the Next, Cancel and
// close rules. The pages' own work (settings, copy, restore, shortcuts, connections) is
// done by the operations named below.
#include <memory>
#include <optional>
#include <string>

#include "FWOpenDirectory.h"
#include "TKCheckedTreeView.h"
#include "platform/Platform.Controls.h"
#include "platform/Platform.Files.h"
#include "rtl/Rtl.StringList.h"
#include "update/Update.CommandLine.h"
#include "update/Update.Log.h"
#include "update/Update.Transaction.h"

namespace dlgEasySetup {

using namespace Platform::Controls;

enum class TPageState { psHello, psCopyData, psShortCuts, psConnections, psDone, psClose };

// The disabled look of a button label (red 96, green 104, blue 112).
constexpr TColor DisabledTextColor = 0x00706860;

extern const char* const ClientMutexName;

class TfrmEasySetup : public TForm {
public:
  TfrmEasySetup();
  ~TfrmEasySetup() override;

  void FormCreate();
  void FormDestroy();
  bool FormCloseQuery();
  void Image3Click();
  void Image2Click();
  void Image3MouseDown(TImage& sender, TMouseButton button);
  void Image3MouseUp(TImage& sender, TMouseButton button);
  void tvShortCutsCheck(TKCheckedTreeView::TTKCheckedTreeView& sender, TTreeNode* node, bool& newState,
                        bool& applyForSubNodes);
  void FWOpenDirectory1ChangeFolder(FWOpenDirectory::TFWOpenDirectory& sender, const std::string& path,
                                    bool& enableButton);

  void SetPageState(TPageState page);
  TPageState PageState() const { return FPageState; }

  // The pages' work (virtual so that tests can watch the page machine alone).
  virtual void LoadSettings();
  virtual void CopyData();
  virtual void RestoreBackup();
  virtual void CreateShortCuts();
  virtual void AddConnections();

  void ScanPackageFolder(const std::string& folder, const std::string& prefix, TTreeNode* parent, int part);
  void MergeExternalFileExts();
  // Before the welcome page: rolls back the runs that died (their journals say they did not
  // end) and tells the user what that did, in one message.
  void RecoverUnfinishedRuns();
  int GetFileIconIndex(const std::string& path);
  bool IsAutoLink(const std::string& text) const;
  bool IsAutoConnection(const std::string& text) const;
  void CreateDesktopShortCut(const std::string& target, const std::string& name);
  // The shortcut name a package's "linkname.txt" line gives: its last path component without
  // the characters Windows forbids in file names; `fallback` when nothing usable is left.
  static std::string SafeShortcutName(const std::string& line, const std::string& fallback);

  // The folder of the program's own executable, with a trailing delimiter.
  static std::string ExeFolder();
  // The package parts next to the executable ("ZembloData\Client\", "ZembloData\Тарвел-Калор\").
  static std::string PackagePart(int part);
  // The part (0 or 1) of a line of DataList.
  int PartOf(int line) const;

  bool CloseStatus = false;
  TPageState FPageState = TPageState::psHello;
  intptr_t ImageListHandle = 0;
  int ImageListCount = 0;
  std::string KalorCommonFolder;
  std::string KalorAppFolder;
  std::string BackUpCommonFolder;
  std::string BackUpAppFolder;
  std::unique_ptr<Rtl::TStringList> DataList;
  // The update run from the copy until the connections page (or its rollback).
  std::unique_ptr<Update::Transaction::TUpdateTransaction> Run;
  bool Applying = false;  // the run is copying; a restore asked meanwhile waits for its end
  // During the copy, pending messages are processed at most this often (milliseconds).
  int MessageInterval = 20;
  std::unique_ptr<Rtl::TStringList> ShortCutList;
  bool BreakInstall = false;
  bool StartInstall = false;
  std::unique_ptr<Rtl::TStringList> AutoLinks;
  std::unique_ptr<Rtl::TStringList> AutoConnections;
  bool ShowLinksDialog = true;
  bool ShowConnectionsDialog = true;
  std::string ExternalFileExts;

  // Unattended runs (set before FormCreate): no questions and no message boxes, whose texts go
  // to the log instead; with VerySilent no window either. The outcome is the exit code.
  Update::CommandLine::TOptions Options;
  Update::CommandLine::TExitCode ExitCode = Update::CommandLine::TExitCode::Done;
  // The run's log: the window's log lines and what an administrator needs besides, in
  // "update.log" in the run's backup folder and in the file of /LOG.
  Update::Log::TUpdateLog RunLog;
  bool Unattended() const { return Options.Mode != Update::CommandLine::TMode::Window; }
  // The first lines of the run's log: the program, its command line.
  void StartRunLog(const std::vector<std::string>& args);
  // The last ones: the result (what happened, when the exit code does not tell) and the exit code.
  void EndRunLog(std::optional<Update::CommandLine::TExitCode> outcome = std::nullopt);
  // The whole update without the user: the copy, the preset shortcuts and data sources, and
  // the end; a failure rolls the run back.
  void RunUnattended();
  // Undoes the newest update not rolled back yet (from its journal), after one question when
  // there is a window; the result in the log, a message and the exit code.
  void RollBackLastUpdate();
  // A message box; in unattended runs a log line instead (answered OK, or Yes to a question).
  int Say(const std::string& text, const std::string& caption, TMsgDlgType type,
          TMsgDlgButtons buttons = TMsgDlgButtons::OK, int defaultButton = 0);

  // Components, in the form's order.
  TImage Image1;
  TLabel Label1;
  TLabel Label2;
  TImage Image4;
  TImage Image5;
  TImage Image2;
  TLabel lblCancel;
  TImage Image3;
  TLabel lblNext;
  TLabel lblStatus;
  TLabel lblShortCuts;
  TLabel lblFinish;
  TMemo memInfo;
  TProgressBar pbStatus;
  TRichEdit memStatus;
  TKCheckedTreeView::TTKCheckedTreeView tvShortCuts;
  TProgressBar pbCurrentProgress;
  std::unique_ptr<FWOpenDirectory::TFWOpenDirectory> FWOpenDirectory1;

protected:
  bool IsDisabled(const TLabel& label) const { return label.Font().Color == DisabledTextColor; }
  void Log(const std::string& line);
  // Target and backup roots of a package part.
  const std::string& TargetRoot(int part) const { return part == 0 ? KalorCommonFolder : KalorAppFolder; }
  const std::string& BackupRoot(int part) const { return part == 0 ? BackUpCommonFolder : BackUpAppFolder; }

private:
  class TRunDriver;
  // A copy of a client file beside the run's journal, named after it.
  std::string RunFileCopy(const std::string& name) const;
  void BindEvents();
  // Logs and shows the files a rollback could not put back, with where their backups are.
  void ReportNotRestored(const std::vector<Update::Transaction::TNotRestored>& left, const std::string& intro);
};

}  // namespace dlgEasySetup
