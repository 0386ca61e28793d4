/*
 * Runs the update wizard's window. SetPageState walks the pages from hello through copy, shortcuts
 * and connections to done, and each Next advances it by one. CopyData checks the package against
 * its manifest and scans it into DataList and the tree. It then hands the plan to a
 * TUpdateTransaction, whose journal also records the settings file, the shortcuts and the data
 * sources added later, so that RestoreBackup or a later RollBackLastUpdate can undo them. DataList
 * lines carry their package part as the object, and tree nodes carry their DataList line index in
 * Data.
 */
#include "dlgEasySetup.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <string_view>

#include "Modules/TarvelKalor/Common/Tk_KalorStorage.WebDAV.h"
#include "Modules/TarvelKalor/Common/Tk_Storage.ConnectionPool.h"
#include "Modules/TarvelKalor/Common/Tk_Storage.FileSystemConnection.h"
#include "lib/Common/Common.Config.h"
#include "lib/Common/Common.SysUtils.h"
#include "platform/Platform.Errors.h"
#include "platform/Platform.FileVersion.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "platform/Platform.IniFiles.h"
#include "platform/Platform.Locale.h"
#include "platform/Platform.Process.h"
#include "platform/Platform.Registry.h"
#include "platform/Platform.Resources.h"
#include "platform/Platform.Shell.h"
#include "platform/Platform.Sync.h"
#include "platform/Platform.Xml.h"
#include "rtl/Rtl.DateTime.h"
#include "rtl/Rtl.Format.h"
#include "rtl/Rtl.Text.h"
#include "sysinfo/SysInfo.Core.CommonUtils.h"
#include "sysinfo/SysInfo.Core.Kalor7.h"
#include "update/Update.Manifest.h"

namespace dlgEasySetup {

// FormCreate treats an existing named mutex of this name as the client still running and refuses
// to update.
const char* const ClientMutexName = "TarvelKalor_client";

namespace {

// A resource that cannot be loaded gives an empty picture of the given size rather than an error.
TPicture LoadPicture(const std::string& name, const std::string& ext, int width, int height) {
  return TPicture{Platform::Resources::Load(name, ext).value_or(""), width, height};
}

// The blank lines and the 52-character rule only pad the welcome text's layout in memInfo.
std::vector<std::string> WelcomeText() {
  std::vector<std::string> lines{"", "Данное приложение выполнит обновление файлов программного комплекса ТАРВЕЛ ",
                                 "Калор.", "",
                                 "Все измененные файлы будут сохранены в резервных копиях во избежании потери ",
                                 "информации."};
  for (int i = 0; i < 5; ++i) lines.push_back("");
  lines.push_back(std::string(52, '='));
  for (int i = 0; i < 5; ++i) lines.push_back("");
  lines.push_back("Для начала установки нажмите кнопку \"Далее >\"");
  lines.push_back("");
  lines.push_back("Для отмены установки нажмите кнопку \"Отмена\"");
  return lines;
}

}  // namespace

// Image4 and Image5 hold the up and pressed button faces and stay hidden; Image2 (Cancel) and
// Image3 (Next) start with the up face. FWOpenDirectory1 must exist before BindEvents, which
// assigns its handler.
TfrmEasySetup::TfrmEasySetup()
    : TForm("frmEasySetup", "Zemblo", 694, 497),
      Image1(*this, "Image1", {0, 0, 694, 497}),
      Label1(*this, "Label1", {200, 72, 0, 0}, "Центр ТАРВЕЛ"),
      Label2(*this, "Label2", {200, 91, 0, 0}, "Экспресс обновление программного комплекса ТАРВЕЛ - Калор 7"),
      Image4(*this, "Image4", {296, 424, 77, 25}),
      Image5(*this, "Image5", {376, 424, 77, 25}),
      Image2(*this, "Image2", {602, 462, 77, 25}),
      lblCancel(*this, "lblCancel", {621, 468, 0, 0}, "Отмена"),
      Image3(*this, "Image3", {377, 462, 77, 25}),
      lblNext(*this, "lblNext", {394, 468, 0, 0}, "Далее >"),
      lblStatus(*this, "lblStatus", {200, 382, 468, 13}, ""),
      lblShortCuts(*this, "lblShortCuts", {200, 128, 0, 0},
                   "Выберите файл или папку на которые вы хотели бы создать ярлык:"),
      lblFinish(*this, "lblFinish", {200, 152, 0, 0},
                "Экспресс установка завершена. Для завершения нажмите кнопку \"Готово\""),
      memInfo(*this, "memInfo", {200, 122, 468, 290}),
      pbStatus(*this, "pbStatus", {200, 401, 468, 17}),
      memStatus(*this, "memStatus", {200, 122, 468, 254}),
      tvShortCuts(*this, "tvShortCuts", {200, 147, 468, 292}),
      pbCurrentProgress(*this, "pbCurrentProgress", {200, 424, 468, 17}) {
  Image1.SetPicture(LoadPicture("BACKGROUND", "png", 694, 497));
  Image4.SetPicture(LoadPicture("FACE", "bmp", 77, 25));
  Image5.SetPicture(LoadPicture("FACEDOWN", "bmp", 77, 25));
  Image2.SetPicture(Image4.Picture());
  Image3.SetPicture(Image4.Picture());
  Image4.Hide();
  Image5.Hide();
  for (TLabel* l : {&Label1, &Label2}) {
    l->SetFontColor(clWhite);
    l->SetBold(true);
  }
  for (TLabel* l : {&lblStatus, &lblShortCuts, &lblFinish}) {
    l->SetFontColor(clWhite);
    l->Hide();
  }
  lblStatus.PathEllipsis = true;
  memInfo.SetLines(WelcomeText());
  // These stay hidden until CopyData shows them.
  for (TControl* c : std::initializer_list<TControl*>{&pbStatus, &memStatus, &tvShortCuts, &pbCurrentProgress}) c->Hide();
  pbCurrentProgress.SetRange(0, 100);
  tvShortCuts.Indent = 19;
  FWOpenDirectory1 = std::make_unique<FWOpenDirectory::TFWOpenDirectory>(this);
  FWOpenDirectory1->Title = "Browse For Folder";
  FWOpenDirectory1->StatusText = "Specify the directory:";
  FWOpenDirectory1->StartDir = "c:\\";
  BindEvents();
}

TfrmEasySetup::~TfrmEasySetup() { FormDestroy(); }

// Both clicks and double-clicks, on a face or on its word, lead to Image3Click or Image2Click.
void TfrmEasySetup::BindEvents() {
  OnCloseQuery = [this](TForm&) { return FormCloseQuery(); };
  auto next = [this](TControl&) { Image3Click(); };
  Image3.OnClick = Image3.OnDblClick = lblNext.OnClick = lblNext.OnDblClick = next;
  auto cancel = [this](TControl&) { Image2Click(); };
  Image2.OnClick = lblCancel.OnClick = cancel;
  // The down and up handlers are attached only to Image2 and Image3, so the cast to TImage holds.
  auto down = [this](TControl& c, TMouseButton b, int, int) { Image3MouseDown(static_cast<TImage&>(c), b); };
  auto up = [this](TControl& c, TMouseButton b, int, int) { Image3MouseUp(static_cast<TImage&>(c), b); };
  Image2.OnMouseDown = Image3.OnMouseDown = down;
  Image2.OnMouseUp = Image3.OnMouseUp = up;
  // The words on the faces forward their mouse events as if they came from the faces.
  lblNext.OnMouseDown = [this](TControl&, TMouseButton b, int, int) { Image3MouseDown(Image3, b); };
  lblNext.OnMouseUp = [this](TControl&, TMouseButton b, int, int) { Image3MouseUp(Image3, b); };
  lblCancel.OnMouseDown = [this](TControl&, TMouseButton b, int, int) { Image3MouseDown(Image2, b); };
  lblCancel.OnMouseUp = [this](TControl&, TMouseButton b, int, int) { Image3MouseUp(Image2, b); };
  // tvShortCutsCheck sets applyForSubNodes to false, so checking a folder leaves its contents as
  // they are.
  tvShortCuts.OnCheck = [this](auto& sender, TTreeNode* node, bool& state, bool& sub) {
    tvShortCutsCheck(sender, node, state, sub);
  };
  FWOpenDirectory1->OnChangeFolder = [this](auto& sender, const std::string& path, bool& enable) {
    FWOpenDirectory1ChangeFolder(sender, path, enable);
  };
}

// The order matters: the client-running check comes first, the string lists must exist before
// LoadSettings fills them, and interrupted runs are rolled back before a new one can start.
void TfrmEasySetup::FormCreate() {
  auto& app = TApplication::Instance();
  if (Platform::Sync::NamedMutexExists(ClientMutexName)) {
    Say("Для установки обновления , необходимо завершить работу клиента Тарвел Калоры.", "Внимание !!!",
        TMsgDlgType::mtWarning);
    // A script hears of it; the window keeps the exit code it always had.
    if (Unattended()) ExitCode = Update::CommandLine::TExitCode::ClientRunning;
    // The log names ClientRunning as the outcome even in window mode, where ExitCode keeps its
    // earlier value.
    EndRunLog(Update::CommandLine::TExitCode::ClientRunning);
    app.Terminate(static_cast<int>(ExitCode));
  }
  FPageState = TPageState::psHello;
  CloseStatus = false;
  DataList = std::make_unique<Rtl::TStringList>();
  auto images = Platform::Shell::SystemSmallImageList();
  ImageListHandle = images.Handle;
  ImageListCount = images.Count;
  tvShortCuts.SetImageList(ImageListHandle);
  tvShortCuts.SetCheckBox(true);
  AutoLinks = std::make_unique<Rtl::TStringList>();
  ShortCutList = std::make_unique<Rtl::TStringList>();
  AutoConnections = std::make_unique<Rtl::TStringList>();
  // Presets match package paths exactly.
  AutoLinks->SetCaseSensitive(true);
  AutoConnections->SetCaseSensitive(true);
  LoadSettings();
  RecoverUnfinishedRuns();
}

void TfrmEasySetup::StartRunLog(const std::vector<std::string>& args) {
  if (!Options.LogFile.empty()) RunLog.AddFile(Options.LogFile);  // without it the update goes on
  std::string version = "?";
  if (auto block = Platform::FileVersion::Open(Platform::Process::ExecutablePath()))
    if (auto fixed = block->Fixed())
      version = std::to_string(fixed->FileVersionMS >> 16) + "." + std::to_string(fixed->FileVersionMS & 0xFFFF) +
                "." + std::to_string(fixed->FileVersionLS >> 16) + "." + std::to_string(fixed->FileVersionLS & 0xFFFF);
  RunLog.Line("Zemblo " + version + ", \"" + Platform::Process::ExecutablePath() + "\"");
  std::string line = "Командная строка:";
  for (const auto& arg : args) line += " " + arg;
  RunLog.Line(line);
}

// outcome changes only the described result; the code line always shows ExitCode.
void TfrmEasySetup::EndRunLog(std::optional<Update::CommandLine::TExitCode> outcome) {
  RunLog.Line("Результат: " + Update::CommandLine::Describe(outcome.value_or(ExitCode)));
  RunLog.Line("Код завершения: " + std::to_string(static_cast<int>(ExitCode)));
}

// The copy errors that SetPageState rethrows land in the catch, which rolls the run back. With
// both dialogs off, psShortCuts cascades through psConnections to psDone, which finishes the run.
void TfrmEasySetup::RunUnattended() {
  try {
    SetPageState(TPageState::psCopyData);
    // A stop inside CopyData, a cancel or an unattended rollback leaves ExitCode other than Done,
    // so only a clean copy goes on.
    if (ExitCode == Update::CommandLine::TExitCode::Done && !BreakInstall && !Closed()) {
      // No pages to click: the presets stand as they are.
      ShowLinksDialog = ShowConnectionsDialog = false;
      SetPageState(TPageState::psShortCuts);  // on through the shortcuts and the data sources
      if (Run) {
        Run->Finish();
        Run.reset();
      }
    }
  } catch (const std::exception& e) {
    // Nobody is there to see the error: the run goes back, and the log and the code say why.
    RunLog.Line(std::string("Ошибка: ") + e.what());
    RestoreBackup();
    ExitCode = Update::CommandLine::TExitCode::FailedAndRolledBack;
  }
  EndRunLog();
  // CloseStatus lets FormCloseQuery close the window without the Cancel prompt.
  CloseStatus = true;
  if (!Closed()) Close();
}

void TfrmEasySetup::FormDestroy() {
  // Closed past the pages where Cancel restores (from the connections page): the update stays.
  if (Run && FPageState >= TPageState::psConnections) Run->Finish();
  Run.reset();
  AutoConnections.reset();
  ShortCutList.reset();
  AutoLinks.reset();
  DataList.reset();
}

// A close from the title bar takes the Cancel path, which asks and may roll back; the close goes
// ahead only when that path set CloseStatus.
bool TfrmEasySetup::FormCloseQuery() {
  if (!CloseStatus) Image2Click();
  return CloseStatus;
}

void TfrmEasySetup::Log(const std::string& line) {
  memStatus.AddLine(line);
  RunLog.Line(line);
}

// When unattended, the message goes to the run log and the answer is Yes for Yes/No questions and
// OK otherwise, so every confirmation counts as accepted.
int TfrmEasySetup::Say(const std::string& text, const std::string& caption, TMsgDlgType type, TMsgDlgButtons buttons,
                       int defaultButton) {
  if (!Unattended()) return TApplication::Instance().MessageBox(this, text, caption, type, buttons, defaultButton);
  RunLog.Line(caption + ": " + text);
  return buttons == TMsgDlgButtons::YesNo ? mrYes : mrOk;
}

// The pressed face is not shown on a disabled Cancel or while the copy runs. ProcessMessages
// paints it before the click handler starts its work.
void TfrmEasySetup::Image3MouseDown(TImage& sender, TMouseButton button) {
  if (button != TMouseButton::mbLeft) return;
  if ((&sender == &Image2 && IsDisabled(lblCancel)) || StartInstall) return;
  sender.SetPicture(Image5.Picture());
  TApplication::Instance().ProcessMessages();
}

void TfrmEasySetup::Image3MouseUp(TImage& sender, TMouseButton button) {
  if (button != TMouseButton::mbLeft) return;
  sender.SetPicture(Image4.Picture());
}

// Next moves to the following TPageState value, so the enum must list the pages in page order.
// During the copy, SetPageState ignores the call.
void TfrmEasySetup::Image3Click() {
  Image3.SetPicture(Image4.Picture());
  SetPageState(static_cast<TPageState>(static_cast<int>(FPageState) + 1));
}

// On pages where nothing is in progress, Cancel only offers to close. On psConnections the
// shortcuts already exist; closing there lets FormDestroy finish the run. Elsewhere Cancel
// confirms, rolls back and goes to psDone.
void TfrmEasySetup::Image2Click() {
  if (IsDisabled(lblCancel)) return;
  bool quietPage = FPageState == TPageState::psHello || FPageState == TPageState::psConnections ||
                   FPageState == TPageState::psDone || FPageState == TPageState::psClose;
  if (!StartInstall && quietPage) {
    if (Say("Закрыть утилиту экспресс обновления?", "Завершение программы", TMsgDlgType::mtConfirmation,
            TMsgDlgButtons::YesNo, mrNo) == mrYes) {
      CloseStatus = true;
      Close();
    }
    return;
  }
  if (Say("Отменить процесс экспресс обновления?", "Завершение программы", TMsgDlgType::mtConfirmation,
          TMsgDlgButtons::YesNo, mrNo) != mrYes)
    return;
  BreakInstall = true;
  ExitCode = Update::CommandLine::TExitCode::Cancelled;
  RunLog.Line("Экспресс установка отменена пользователем.");
  // During the copy, Applying makes this return at once; the driver's GoOn then returns false, and
  // psCopyData restores once Apply has returned. SetPageState below is also ignored while
  // StartInstall is set.
  RestoreBackup();
  memStatus.Hide();
  lblStatus.Hide();
  lblFinish.SetCaption("Экспресс установка отменена пользователем. Для завершения нажмите кнопку \"Готово\"");
  SetPageState(TPageState::psDone);
}

void TfrmEasySetup::tvShortCutsCheck(TKCheckedTreeView::TTKCheckedTreeView&, TTreeNode*, bool&,
                                     bool& applyForSubNodes) {
  applyForSubNodes = false;  // a click changes only the clicked node
}

// OK is enabled only for a folder holding Client\kalorum.exe; "D:\K" is checked as
// "D:\K\Client\kalorum.exe".
void TfrmEasySetup::FWOpenDirectory1ChangeFolder(FWOpenDirectory::TFWOpenDirectory&, const std::string& path,
                                                 bool& enableButton) {
  const char d = Platform::Folders::PathDelimiter();
  std::string folder = path.empty() || path.back() == d ? path : path + d;
  enableButton = Platform::Files::FileExists(folder + "Client" + d + "kalorum.exe");
}

void TfrmEasySetup::SetPageState(TPageState page) {
  // While the copy runs, no click can leave the copy page.
  if (StartInstall) return;
  FPageState = page;
  auto& app = TApplication::Instance();
  switch (page) {
    case TPageState::psHello:
      StartInstall = false;
      break;
    case TPageState::psCopyData: {
      StartInstall = true;
      // The completion step runs however the copy ends; an error is shown afterwards.
      std::exception_ptr error;
      try {
        CopyData();
      } catch (...) {
        error = std::current_exception();
      }
      // Set by Cancel during the copy; with Applying now false, RestoreBackup really rolls back.
      if (BreakInstall) {
        Log("Произвожу процесс восстановления данных.");
        app.ProcessMessages();
        RestoreBackup();
        CloseStatus = true;
        Close();
      }
      lblNext.SetFontColor(clWindowText);
      pbStatus.Hide();
      pbCurrentProgress.Hide();
      lblStatus.SetCaption("Копирование завершено. Для продолжения нажмите \"Далее>\"");
      StartInstall = false;
      if (error) std::rethrow_exception(error);
      break;
    }
    case TPageState::psShortCuts:
      lblShortCuts.Show();
      memStatus.Hide();
      lblStatus.Hide();
      // With the dialog off, the page is passed straight on, and psConnections does the same for
      // its own dialog.
      if (ShowLinksDialog) tvShortCuts.Show();
      else SetPageState(TPageState::psConnections);
      break;
    case TPageState::psConnections: {
      lblShortCuts.SetCaption("Выберите папки которые необходимо подключить к Тарвел Калоре:");
      // CreateShortCuts makes the checked shortcuts and then reshapes the tree into the folder
      // tree for data sources; the web storage node joins it as a root, checked by its preset.
      CreateShortCuts();
      TTreeNode* web = tvShortCuts.AddChild(nullptr, Common::Config::WebStorageHost);
      tvShortCuts.SetChecked(web, IsAutoConnection(Common::Config::WebStorageHost), false);
      if (ShowConnectionsDialog) tvShortCuts.Show();
      else SetPageState(TPageState::psDone);
      break;
    }
    case TPageState::psDone:
      tvShortCuts.Hide();
      lblShortCuts.Hide();
      // The data sources are added, and journaled, before Finish marks the run complete.
      AddConnections();
      // The run is complete with its shortcuts and data sources in its journal.
      if (Run) {
        Run->Finish();
        Run.reset();
      }
      lblCancel.SetFontColor(DisabledTextColor);
      lblNext.SetCaption("Готово");
      lblFinish.Show();
      break;
    case TPageState::psClose:
      CloseStatus = true;
      Close();
      break;
  }
}

// The update package ---------------------------------------------------------------------

namespace {

using namespace Platform;
using SysInfo::Core::CommonUtils::IncludeTrailingPathDelimiter;
using SysInfo::Core::CommonUtils::NativeRelative;
using SysInfo::Core::Kalor7::TKalor7Information;

// Relative paths are cut to this many UTF-16 units.
constexpr std::size_t MaxRelativePath = 260;

// A Boolean key is read as an integer: 0 is False, any other number True.
bool ReadIniBool(const std::string& ini, const char* section, const char* key, bool def) {
  int32_t value = 0;
  // A missing or non-numeric value gives def; "2" gives true and "0" gives false.
  return Rtl::TryStrToInt(IniFiles::ReadString(ini, section, key, ""), value) ? value != 0 : def;
}

// The system's text for the calling thread's last error.
std::string LastErrorText() { return Errors::SystemErrorMessage(Errors::LastErrorCode()); }

// The folder part of a path with its trailing delimiter.
std::string FolderOf(const std::string& path) { return Files::FolderOf(path) + Folders::PathDelimiter(); }

// A tree node's Data holds the int index of its DataList line, not a pointer.
void* LineData(int line) { return reinterpret_cast<void*>(static_cast<intptr_t>(line)); }
int DataLine(const TTreeNode* node) { return static_cast<int>(reinterpret_cast<intptr_t>(node->Data)); }

// The node itself and every ancestor up to the root are expanded, so a preset check is visible.
void ExpandWithAncestors(TTreeNode* node) {
  for (; node; node = node->Parent()) node->SetExpanded(true);
}

void CollapseBranch(TTreeNode* node) {
  node->SetExpanded(false);
  for (const auto& child : node->Children()) CollapseBranch(child.get());
}

}  // namespace

// The result keeps its trailing delimiter; "C:\Pkg\Zemblo.exe" gives "C:\Pkg\". Callers drop the
// last character to get the medium.
std::string TfrmEasySetup::ExeFolder() {
  std::string exe = Process::ExecutablePath();
  return exe.substr(0, exe.find_last_of(Folders::PathDelimiter()) + 1);
}

// Part 0 is the client's files; any other part gives the user-folder files.
std::string TfrmEasySetup::PackagePart(int part) {
  return NativeRelative(part == 0 ? "ZembloData\\Client\\" : "ZembloData\\Тарвел-Калор\\");
}

int TfrmEasySetup::PartOf(int line) const {
  return Rtl::TStringList::ObjectToInt(DataList->Objects(line));
}

// With no settings.ini, both dialogs are shown and there are no presets.
void TfrmEasySetup::LoadSettings() {
  ShowLinksDialog = true;
  ShowConnectionsDialog = true;
  const std::string ini = ExeFolder() + "settings.ini";
  if (!Files::FileExists(ini)) return;
  ShowLinksDialog = ReadIniBool(ini, "links", "showdialog", true);
  ShowConnectionsDialog = ReadIniBool(ini, "connections", "showdialog", true);
  const std::string userPart = ExeFolder() + PackagePart(1);

  // Presets are relative paths written with "\"; they are kept in the platform's form.
  AutoLinks->Clear();
  // Each key is first added as a list entry and then replaced by its value's path. The loop runs
  // backwards, so Delete does not shift entries still to be visited.
  for (const auto& key : IniFiles::ReadSectionKeys(ini, "links")) AutoLinks->Add(key);
  for (int i = AutoLinks->Count() - 1; i >= 0; --i) {
    std::string value = NativeRelative(IniFiles::ReadString(ini, "links", AutoLinks->Get(i), ""));
    std::string path = userPart + value;
    // A preset stays only if it exists in the package's user part: a file as written, or a folder
    // with a trailing delimiter; otherwise it is dropped.
    if (Files::FileExists(path)) AutoLinks->Put(i, value);
    else if (Files::DirectoryExists(IncludeTrailingPathDelimiter(path))) AutoLinks->Put(i, IncludeTrailingPathDelimiter(value));
    else AutoLinks->Delete(i);
  }

  const std::string web = Common::Config::WebStorageHost;
  AutoConnections->Clear();
  for (const auto& key : IniFiles::ReadSectionKeys(ini, "connections")) AutoConnections->Add(key);
  for (int i = AutoConnections->Count() - 1; i >= 0; --i) {
    std::string value = IniFiles::ReadString(ini, "connections", AutoConnections->Get(i), "");
    // The web storage host is kept as written (case-insensitive match); other values become native
    // relative folders with a trailing delimiter. "Docs" is kept as "Docs\" only if that folder
    // exists in the package's user part.
    if (!Rtl::AnsiSameText(value, web)) value = NativeRelative(value);
    if (!value.empty() && !Rtl::AnsiSameText(value, web)) value = IncludeTrailingPathDelimiter(value);
    if (Rtl::AnsiSameText(value, web) || Files::DirectoryExists(IncludeTrailingPathDelimiter(userPart + value)))
      AutoConnections->Put(i, value);
    else
      AutoConnections->Delete(i);
  }

  ExternalFileExts = IniFiles::ReadString(ini, "CommonSettings.XML", "ExternalFileExts", "");
}

// Each entry becomes a DataList line holding its relative path and part, with a folder listed
// before its contents. Only part 1 builds tree nodes: folders go to the front of their parent's
// children and files to the end.
void TfrmEasySetup::ScanPackageFolder(const std::string& folder, const std::string& prefix, TTreeNode* parent,
                                      int part) {
  const char d = Folders::PathDelimiter();
  for (const auto& entry : Files::FindEntries(folder, "*.*")) {
    const std::string& name = entry.Name;
    // Names starting with '.' and the linkname.txt files are skipped; linkname.txt only names
    // shortcuts.
    if (name.empty() || name[0] == '.' || name == "linkname.txt") continue;
    std::string relative = Rtl::Utf16Left(prefix + name, MaxRelativePath);
    if (Files::DirectoryExists(folder + name)) {
      TTreeNode* node = parent;
      if (part == 1) {
        node = tvShortCuts.AddChildFirst(parent, name);
        node->SetImageIndex(GetFileIconIndex(folder + name + d));
        // Data is set to Count() before AddObject, so it equals the index of the line about to be
        // added.
        node->Data = LineData(DataList->Count());
        // Folder presets were stored with a trailing delimiter, so the delimiter is added here to
        // match them.
        if (IsAutoLink(relative + d)) {
          // The new node has no children yet at this point, so only it is checked.
          tvShortCuts.SetChecked(node, true, true);
          ExpandWithAncestors(node);
        }
      }
      DataList->AddObject(relative, Rtl::TStringList::IntToObject(part));
      ScanPackageFolder(folder + name + d, prefix + name + d, node, part);
    } else {
      if (part == 1) {
        TTreeNode* node = tvShortCuts.AddChild(parent, name);
        node->SetImageIndex(GetFileIconIndex(folder + name));
        node->Data = LineData(DataList->Count());
        if (IsAutoLink(relative)) {
          tvShortCuts.SetChecked(node, true, true);
          ExpandWithAncestors(node);
        }
      }
      DataList->AddObject(relative, Rtl::TStringList::IntToObject(part));
    }
  }
}

// Matching is exact and case-sensitive, as set in FormCreate.
bool TfrmEasySetup::IsAutoLink(const std::string& text) const { return AutoLinks->IndexOf(text) >= 0; }
bool TfrmEasySetup::IsAutoConnection(const std::string& text) const { return AutoConnections->IndexOf(text) >= 0; }

// The copy with backup ---------------------------------------------------------------------

using Update::Transaction::TFileResult;
using Update::Transaction::TNotRestored;
using Update::Transaction::TPlannedFile;
using Update::Transaction::TUpdateTransaction;

// The window's side of a run. The engine asks whether to go on after each file and every
// few milliseconds within a large one; the window takes those moments to show the log lines
// and the progress gathered since, and to process its pending messages, at most every
// MessageInterval milliseconds.
class TfrmEasySetup::TRunDriver : public Update::Transaction::IUpdateReport, public Update::Transaction::IUpdateControl {
public:
  explicit TRunDriver(TfrmEasySetup& form) : F(form) {}
  // Lines, progress and finished counts are buffered and reach the window only in Show.
  void Log(const std::string& line) override { FLines.push_back(line); }
  void FileProgress(int percent) override { FPercent = percent; }
  void Failure(const std::string& text) override {
    // Shown first, so the failure message follows the lines that led to it.
    Show();
    F.Say(text, "Zemblo", TMsgDlgType::mtCustom);
  }
  void FileStarted(const std::string& source) override {
    FSource = source;
    FPercent = 0;
  }
  void FileFinished() override { ++FFinished; }
  bool GoOn() override {
    const auto now = std::chrono::steady_clock::now();
    // Throttled to MessageInterval. A Cancel handled inside ProcessMessages sets BreakInstall,
    // which turns the answer to false.
    if (now - FShown >= std::chrono::milliseconds(F.MessageInterval)) {
      Show();
      TApplication::Instance().ProcessMessages();
      FShown = std::chrono::steady_clock::now();
    }
    return !F.BreakInstall;
  }
  // Shows what was gathered.
  void Show() {
    F.memStatus.AddLines(FLines);
    for (const auto& line : FLines) F.RunLog.Line(line);
    FLines.clear();
    if (!FSource.empty() && F.lblStatus.Caption() != FSource) F.lblStatus.SetCaption(FSource);
    if (F.pbCurrentProgress.Position() != FPercent) F.pbCurrentProgress.SetPosition(FPercent);
    // FFinished counts files settled since the last Show, so the bar advances by that many.
    if (FFinished) F.pbStatus.SetPosition(F.pbStatus.Position() + FFinished);
    FFinished = 0;
  }

private:
  TfrmEasySetup& F;
  std::vector<std::string> FLines;
  std::string FSource;
  int FPercent = 0;
  int FFinished = 0;
  std::chrono::steady_clock::time_point FShown{};
};

// Order: client check, manifest check, journal, package scan, settings merge, plan, apply, then
// judgement of failures. Nothing in the client is changed before the journal exists.
void TfrmEasySetup::CopyData() {
  auto& app = TApplication::Instance();
  const auto& client = TKalor7Information::Class();
  lblStatus.SetCaption("Подготовка к работе");
  BreakInstall = false;
  memInfo.Hide();
  using Update::CommandLine::TExitCode;
  auto stop = [&](const std::string& text, TExitCode code) {
    Say(text, "Ошибка.", TMsgDlgType::mtCustom);
    ExitCode = code;
    // StartInstall is cleared first; otherwise SetPageState would ignore the move to psDone.
    StartInstall = false;
    memStatus.Hide();
    lblStatus.Hide();
    lblFinish.SetCaption("Экспресс установка прервана из-за ошибки. Для завершения нажмите кнопку \"Готово\"");
    SetPageState(TPageState::psDone);
  };
  if (!client.IsApplicationInstalled()) {
    stop("Не удалось обнаружить установленную версию ТАРВЕЛ Калоры версии 7.0", TExitCode::NoClient);
    return;
  }
  KalorCommonFolder = client.CommonDataFolder();
  KalorAppFolder = client.MyFolderRoot();
  const auto version = client.ApplicationVersion();
  RunLog.Line("Клиент: версия " + std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
              std::to_string(version.Release) + "." + std::to_string(version.Build) + ", общие данные \"" +
              KalorCommonFolder + "\", папка пользователя \"" + KalorAppFolder + "\"");

  // The package against its manifest, before anything is touched; on a helper thread, since
  // a large package takes a while and the window goes on meanwhile.
  const std::string exe = ExeFolder();
  // The exe folder without its trailing delimiter.
  const std::string medium = exe.substr(0, exe.size() - 1);
  if (Files::FileExists(exe + Update::Manifest::kManifestName)) {
    lblStatus.SetCaption("Проверка пакета");
    // medium is captured by value, so the thread has its own copy. The 20 ms wait loop keeps the
    // window responsive, and a Cancel during the check is acted on only after the check ends.
    auto checking = std::async(std::launch::async, [medium] {
      return Update::Manifest::Verify(medium, Update::Manifest::PackageFiles(medium, {"ZembloData"}, {"settings.ini"}));
    });
    while (checking.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) app.ProcessMessages();
    const auto check = checking.get();
    RunLog.Line(check.Describe());
    if (!check.Passed()) {
      stop(check.Describe(), TExitCode::NotVerified);
      return;
    }
    if (BreakInstall) return;
  } else {
    // Without a manifest there is no check, and only an empty check's description is logged.
    RunLog.Line(Update::Manifest::TCheck().Describe());
  }
  for (TControl* c : std::initializer_list<TControl*>{&memStatus, &lblStatus, &pbStatus, &pbCurrentProgress}) c->Show();
  lblNext.SetFontColor(DisabledTextColor);

  // A new pair of backup folders per run, named by the local date and time.
  auto stamp = [] { return Common::SysUtils::FastStringReplace(Rtl::DateTimeToStr(Rtl::Now()), ":", "-", {true, false}); };
  const std::string backupFolder = NativeRelative("ExpressBackup\\");
  const std::string runStamp = stamp();
  BackUpCommonFolder = KalorCommonFolder + backupFolder + runStamp + Folders::PathDelimiter();
  BackUpAppFolder = KalorAppFolder + backupFolder + stamp() + Folders::PathDelimiter();

  // The run's journal lies beside its backup folders, named like them (a date with slashes,
  // which nests the folders, gives a flat name here).
  std::string journalName = runStamp;
  std::replace(journalName.begin(), journalName.end(), '/', '-');
  std::replace(journalName.begin(), journalName.end(), '\\', '-');
  const std::string journal = KalorAppFolder + backupFolder + journalName + Update::Transaction::kJournalExtension;
  // Both backup folders are given as roots, so a rollback removes them once they are empty.
  Run = std::make_unique<TUpdateTransaction>(journal, std::vector<std::string>{BackUpCommonFolder, BackUpAppFolder});
  if (!Run->IsOpen()) {
    // Read first, so the text is that of the failed open.
    const std::string error = LastErrorText();
    Run.reset();
    stop("Не удалось создать журнал обновления \"" + journal + "\":\r\n" + error, TExitCode::FailedAndRolledBack);
    return;
  }
  RunLog.AddFile(BackUpAppFolder + "update.log");  // beside the run's backups; without it the update goes on

  // Part 0 is scanned first, so the client lines come before the user-folder lines in DataList.
  ScanPackageFolder(exe + PackagePart(0), "", nullptr, 0);
  ScanPackageFolder(exe + PackagePart(1), "", nullptr, 1);
  if (!tvShortCuts.Roots().empty()) tvShortCuts.SetTopItem(tvShortCuts.Roots().front().get());
  // Run is open here, so the settings change is journaled.
  MergeExternalFileExts();

  // The plan: every package file with its place in the client and in the backup. Folders
  // come with their files.
  std::vector<TPlannedFile> plan;
  for (int i = 0; i < DataList->Count(); ++i) {
    const int part = PartOf(i);
    const std::string r = DataList->Get(i);
    const std::string source = exe + PackagePart(part) + r;
    // Folder lines are skipped, since they are not files in the package.
    if (Files::FileExists(source)) plan.push_back({r, source, TargetRoot(part) + r, BackupRoot(part) + r});
  }
  pbStatus.SetRange(0, DataList->Count());
  // The bar counts every line and starts at the number of folder lines, so it is full when every
  // file is settled; 10 lines with 7 files give range 0–10, starting at 3.
  pbStatus.SetPosition(DataList->Count() - static_cast<int>(plan.size()));
  if (BreakInstall) return;
  TRunDriver driver(*this);
  // Applying makes RestoreBackup, called from a Cancel inside Apply, a no-op.
  Applying = true;
  const auto result = Run->Apply(plan, driver, driver);
  // Flushes what arrived after the last throttled Show.
  driver.Show();
  Applying = false;
  // The psCopyData branch restores in this case.
  if (BreakInstall || result.Cancelled) return;
  const int failed = result.Count(TFileResult::Failed);
  // In window mode the failed files keep their old versions and the run goes on; unattended, the
  // whole run is rolled back.
  if (failed && Unattended()) {
    // Nobody is there to decide about a half-updated client: it goes back as it was.
    Log("Не удалось обновить файлов: " + std::to_string(failed) + " из " + std::to_string(plan.size()) +
        ". Обновление отменено, прежние версии файлов восстановлены.");
    RestoreBackup();
    ExitCode = TExitCode::FailedAndRolledBack;
    return;
  }
  if (failed == 0) Log("Все файлы обновлены.");
  else Log("Не удалось обновить файлов: " + std::to_string(failed) + " из " + std::to_string(plan.size()) +
           ". Прежние версии этих файлов оставлены на месте.");
  Log("Количество обновленных файлов: " + std::to_string(DataList->Count()));
  Log("");
  Log("Для продолжения нажмите \"Далее>\"");
}

// Restore -------------------------------------------------------------------------------------

void TfrmEasySetup::RestoreBackup() {
  // Asked while the run copies (a Cancel in the window): the run stops at its next question,
  // and the end of the copy restores.
  if (Applying) return;
  if (Run) {
    // With nothing left over, Discard removes the journal and the backups. Otherwise they stay, so
    // the old versions named in the report remain reachable. Resetting Run means a second call
    // does nothing to the run.
    auto left = Run->Rollback();
    if (left.empty()) Run->Discard();
    else ReportNotRestored(left, "Не удалось восстановить файлы:");
    Run.reset();
  }
  // Desktop shortcuts made in this session are removed, with or without a run.
  for (int i = 0; i < ShortCutList->Count(); ++i) Files::RemoveFile(ShortCutList->Get(i));
}

void TfrmEasySetup::ReportNotRestored(const std::vector<TNotRestored>& left, const std::string& intro) {
  std::string text = intro;
  // Every entry goes to the log. The message box shows the first 10 and then the total, so 12
  // entries give 10 lines and "... (12)".
  for (std::size_t i = 0; i < left.size(); ++i) {
    const auto& f = left[i];
    const std::string line = "\"" + f.File + "\"" +
                             (f.Backup.empty() ? " изменен после обновления и оставлен как есть."
                                               : " не восстановлен, его прежняя версия: \"" + f.Backup + "\"");
    Log(line);
    if (i < 10) text += "\r\n" + line;
  }
  if (left.size() > 10) text += "\r\n... (" + std::to_string(left.size()) + ")";
  Say(text, "Ошибка.", TMsgDlgType::mtError);
}

// Runs at start, before any new run. It rolls back every unfinished journal, oldest name first,
// and reports what could not be restored once for all of them.
void TfrmEasySetup::RecoverUnfinishedRuns() {
  const auto& client = TKalor7Information::Class();
  if (!client.IsApplicationInstalled()) return;
  const auto journals = TUpdateTransaction::FindUnfinished({client.MyFolderRoot() + "ExpressBackup"});
  if (journals.empty()) return;
  std::vector<TNotRestored> left;
  for (const auto& journal : journals) {
    auto l = TUpdateTransaction::Recover(journal);
    left.insert(left.end(), l.begin(), l.end());
  }
  const std::string intro = "Предыдущее обновление было прервано и отменено.";
  if (!left.empty()) {
    ReportNotRestored(left, intro + " Не удалось восстановить файлы:");
    return;
  }
  Say(intro + " Все измененные им файлы возвращены к прежним версиям.", "Восстановление",
      TMsgDlgType::mtInformation);
}

// The common settings ---------------------------------------------------------------------------

void TfrmEasySetup::MergeExternalFileExts() {
  // With nothing configured, the settings file is not touched.
  if (ExternalFileExts.empty()) return;
  const std::string file =
      IncludeTrailingPathDelimiter(TKalor7Information::Class().CommonSettingFolder()) + "CommonSetting.XML";
  auto document = Xml::TDocument::Create();
  if (Files::FileExists(file)) document->LoadFromFile(file);
  else document->SetEncoding("windows-1251");  // the client's own files are windows-1251
  Xml::TNode options = document->DocumentElement();
  if (!options) options = document->CreateDocumentElement("Options");
  else if (options.Name() != "Options")
    throw Xml::EDOMParseError("Only one top level element is allowed in an XML document.");

  std::string extensions = Rtl::Trim(options.Attribute("ExternalFileExts").value_or(""));
  if (!extensions.empty()) extensions += ";";
  extensions += Rtl::Trim(ExternalFileExts);
  if (extensions.empty()) return;

  Rtl::TStringList pieces;
  pieces.Delimiter = ';';
  pieces.StrictDelimiter = true;
  // The existing list and the configured one are split on ';', trimmed, and emptied pieces
  // dropped, then kept sorted without case-insensitive duplicates. "doc; PDF" plus "pdf;xls" gives
  // "doc;PDF;xls".
  pieces.SetDelimitedText(extensions);
  Rtl::TStringList merged;
  merged.SetSorted(true);
  merged.SetDuplicates(Rtl::dupIgnore);
  merged.SetCaseSensitive(false);
  merged.Delimiter = ';';
  merged.StrictDelimiter = true;
  for (int i = 0; i < pieces.Count(); ++i) {
    std::string piece = Rtl::Trim(pieces.Get(i));
    if (!piece.empty()) merged.Add(piece);
  }
  options.SetAttribute("ExternalFileExts", merged.DelimitedText());
  // Within a run the settings file is kept first, so that a rollback puts it back byte for byte.
  if (Run) {
    // If the copy fails, the file is left unchanged.
    if (!Run->KeepSettingsFile(file, RunFileCopy("CommonSetting.XML"))) {
      Log("Ошибка создания резервной копии \"" + file + "\"");
      return;
    }
  }
  Files::ForceDirectories(FolderOf(file));
  if (!Files::WriteFileAtomically(file, document->SaveToBytes(true))) Rtl::RaiseLastOSError();
  // Noted after the write, so the journal records what the merge wrote.
  if (Run) Run->NoteSettingsWritten(file);
}

std::string TfrmEasySetup::RunFileCopy(const std::string& name) const {
  const std::string journal = Run->JournalPath();
  // "X.journal" with the name "CommonSetting.XML" gives "X.CommonSetting.XML".
  return journal.substr(0, journal.size() - std::string(Update::Transaction::kJournalExtension).size()) + "." + name;
}

// Shortcuts ---------------------------------------------------------------------------------------

int TfrmEasySetup::GetFileIconIndex(const std::string& path) {
  auto dot = path.find_last_of('.');
  auto slash = path.find_last_of(Folders::PathDelimiter());
  // Only a lower-case ".exe" after the last delimiter gets its own icon appended to the image
  // list; other paths take the shell's index.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && path.substr(dot) == ".exe")
    return Shell::AppendAssociatedIcon(ImageListHandle, path);
  return Shell::FileIconIndex(path);
}

void TfrmEasySetup::CreateShortCuts() {
  const char d = Folders::PathDelimiter();
  const std::string exe = ExeFolder();
  // Each checked node's DataList line gives its part and relative path. Whether the target is a
  // folder is decided in the client, not in the package.
  for (TTreeNode* node : tvShortCuts.Items()) {
    if (!tvShortCuts.GetChecked(node)) continue;
    const int line = DataLine(node);
    const int part = PartOf(line);
    const std::string r = DataList->Get(line);
    const std::string target = TargetRoot(part) + r;
    const std::string package = exe + PackagePart(part) + r;
    std::string name;
    if (Files::DirectoryExists(target)) {
      std::string linkName = IncludeTrailingPathDelimiter(package) + "linkname.txt";
      Rtl::TStringList lines;
      if (Files::FileExists(linkName)) {
        lines.LoadFromFile(linkName);
        // An empty linkname.txt throws, which ends the page change with an error.
        if (lines.Count() == 0) throw Rtl::EListError("List index out of bounds (0)");
      }
      // "C:\K\Docs\" gives "Docs".
      std::string folder = target.back() == d ? target.substr(0, target.size() - 1) : target;
      folder = folder.substr(folder.find_last_of(d) + 1);
      // The package is outside input: its line names the shortcut, never where it goes.
      name = lines.Count() ? SafeShortcutName(lines.Get(0), folder) : folder;
    } else {
      name = target.substr(target.find_last_of(d) + 1);
    }
    CreateDesktopShortCut(target, name);
  }
  if (!tvShortCuts.Roots().empty()) CollapseBranch(tvShortCuts.Roots().front().get());

  // The tree becomes the folder tree of the data sources.
  std::vector<TTreeNode*> nodes = tvShortCuts.Items();
  // Walking backwards visits children before their parents. File nodes are deleted, leaving the
  // folder tree. Checks are reset to the connection presets, which carry a trailing delimiter, and
  // checked folders are expanded with their ancestors.
  for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) {
    TTreeNode* node = nodes[static_cast<std::size_t>(i)];
    const int line = DataLine(node);
    const std::string r = DataList->Get(line);
    const bool checked = IsAutoConnection(IncludeTrailingPathDelimiter(r));
    tvShortCuts.SetChecked(node, checked, false);
    if (Files::FileExists(TargetRoot(PartOf(line)) + r)) tvShortCuts.Delete(node);
    else if (checked) ExpandWithAncestors(node);
  }
}

std::string TfrmEasySetup::SafeShortcutName(const std::string& line, const std::string& fallback) {
  // Only the part after the last slash or backslash is kept. Control characters and <>:"|?* are
  // dropped, so "..\a<1>." becomes "a1" after trimming.
  std::string name = line.substr(line.find_last_of("\\/") + 1);
  std::erase_if(name, [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
  });
  // Windows drops trailing blanks and dots from a file name; leading blanks are kept but confuse.
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(name.begin());
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5",
                                         "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4",
                                         "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  // The part before the first dot is compared in upper case; "con.txt" gives the fallback.
  const std::string stem = Rtl::UpperCase(name.substr(0, name.find('.')));
  for (const char* device : kDevices)
    if (stem == device) return fallback;
  return name.empty() ? fallback : name;
}

void TfrmEasySetup::CreateDesktopShortCut(const std::string& target, const std::string& name) {
  const std::string desktop = Registry::ReadString(Registry::TRootKey::CurrentUser,
                                                   "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                                   "Desktop")
                                  .value_or("");
  const std::string link = desktop + Folders::PathDelimiter() + name + ".lnk";
  // The working folder is the target's folder. A negative status raises an OS error. The link is
  // then recorded both for RestoreBackup and in the journal.
  int32_t status = Shell::SaveShortcut(target, FolderOf(target), link);
  if (status < 0) Rtl::RaiseOSError(static_cast<uint32_t>(status));
  ShortCutList->Add(link);
  if (Run) Run->NoteShortcut(link);
  RunLog.Line("Создан ярлык \"" + link + "\"");
}

// Data sources -----------------------------------------------------------------------------------

void TfrmEasySetup::AddConnections() {
  using Tk_KalorStorage::WebDAV::TTarvelKalorRuKalorStorage;
  using Tk_Storage::FileSystemConnection::TFileSystemConnection;
  // After a cancel the tree still holds the shortcut choice, and without a client it is
  // empty: the client's data sources are left alone then, as after a run stopped before its
  // copy (a package that failed its check, a journal that could not be made).
  if (BreakInstall || KalorAppFolder.empty() || ExitCode != Update::CommandLine::TExitCode::Done) return;
  const char d = Folders::PathDelimiter();
  Tk_Storage::ConnectionPool::TConnectionsPool pool;
  pool.LoadFromOptionsStorage(false);
  std::vector<std::pair<std::string, std::string>> added;  // class, address
  for (TTreeNode* node : tvShortCuts.Items()) {
    if (!tvShortCuts.GetChecked(node)) continue;
    if (Rtl::AnsiSameText(node->Text(), Common::Config::WebStorageHost)) {
      // The web storage is added only when no connection of its class exists; its address is
      // recorded as empty.
      if (!pool.FindConnection(TTarvelKalorRuKalorStorage::TConnection::ClassID())) {
        TTarvelKalorRuKalorStorage::AddConnectionToPool(pool);
        added.push_back({TTarvelKalorRuKalorStorage::TConnection::ClassID(), ""});
      }
      continue;
    }
    const int line = DataLine(node);
    std::string folder = TargetRoot(PartOf(line)) + DataList->Get(line);
    if (!Files::DirectoryExists(folder)) continue;  // nothing of it reached the client
    while (folder.size() > 1 && folder.back() == d) folder.pop_back();
    auto connection = std::make_unique<TFileSystemConnection>();
    connection->SetAddress(folder);
    connection->SetUsages({Tk_Storage::Types::TStorageKind::Kalor});
    connection->SetCaption(folder.substr(folder.find_last_of(d) + 1));
    // A folder already registered at the same address is not added twice.
    if (!pool.FindConnection(TFileSystemConnection::ClassID(), folder)) {
      pool.AddConnection(std::move(connection));
      added.push_back({TFileSystemConnection::ClassID(), folder});
    }
  }
  // Within a run the connections file is kept first and each data source journaled, so that
  // a later rollback of the update takes them back.
  const std::string file = TKalor7Information::Class().ConnectionOptionsFilename();
  // The copy is kept only when something is added. If it fails, this throws before the save, so
  // the connections file stays as it was.
  if (Run && !added.empty() && !Run->KeepSettingsFile(file, RunFileCopy("Connections.xml")))
    Rtl::RaiseLastOSError();
  pool.SaveToOptionsStorage();
  for (const auto& [classId, address] : added) {
    // Each data source is journaled after the save, and the settings write is noted last.
    if (Run) Run->NoteConnection({classId, address});
    RunLog.Line("Подключен источник данных \"" + (address.empty() ? std::string(Common::Config::WebStorageHost) : address) + "\"");
  }
  if (Run && !added.empty()) Run->NoteSettingsWritten(file);
}

// Rolling back a past update ----------------------------------------------------------------

void TfrmEasySetup::RollBackLastUpdate() {
  using Update::CommandLine::TExitCode;
  const auto& client = TKalor7Information::Class();
  memInfo.Hide();
  memStatus.Show();
  if (!client.IsApplicationInstalled()) {
    Say("Не удалось обнаружить установленную версию ТАРВЕЛ Калоры версии 7.0", "Ошибка.", TMsgDlgType::mtCustom);
    ExitCode = TExitCode::NoClient;
    return;
  }
  // Only the newest finished run that has not been rolled back, in the client's ExpressBackup
  // folder.
  const std::string journal = TUpdateTransaction::FindNewestFinished({client.MyFolderRoot() + "ExpressBackup"});
  if (journal.empty()) {
    Say("Нет обновления, которое можно отменить.", "Отмена обновления", TMsgDlgType::mtInformation);
    ExitCode = TExitCode::NothingToRollBack;
    return;
  }
  // The journal is named by the update's local date and time; this run's log goes beside it.
  const std::string base = journal.substr(0, journal.size() - std::string(Update::Transaction::kJournalExtension).size());
  const std::string when = base.substr(base.find_last_of(Platform::Folders::PathDelimiter()) + 1);
  RunLog.AddFile(base + ".rollback.log");
  RunLog.Line("Журнал обновления: \"" + journal + "\"");
  if (Say("Отменить обновление от " + when + "? Измененные им файлы будут возвращены к прежним версиям.",
          "Отмена обновления", TMsgDlgType::mtConfirmation, TMsgDlgButtons::YesNo, mrNo) != mrYes) {
    ExitCode = TExitCode::Cancelled;
    return;
  }
  std::vector<std::vector<std::string>> connections;
  auto left = TUpdateTransaction::RollBackFinished(journal, connections);
  // A connections file changed since the update keeps what was added to it later: only the
  // data sources the update registered leave it.
  const std::string connectionsFile = client.ConnectionOptionsFilename();
  // A connections file that changed since the update is not restored whole. It leaves the list of
  // failures, and only the data sources the run registered are deleted from it.
  auto changed = std::find_if(left.begin(), left.end(), [&](const TNotRestored& f) { return f.File == connectionsFile; });
  if (changed != left.end()) {
    left.erase(changed);
    Tk_Storage::ConnectionPool::TConnectionsPool pool;
    pool.LoadFromOptionsStorage(false);
    for (const auto& c : connections) {
      // An entry is [class, address]; an empty address finds the connection by class alone, as the
      // web storage was recorded.
      if (c.size() != 2) continue;
      if (auto* found = c[1].empty() ? pool.FindConnection(c[0]) : pool.FindConnection(c[0], c[1])) {
        pool.DeleteConnection(found);
        RunLog.Line("Отключен источник данных \"" + (c[1].empty() ? std::string(Common::Config::WebStorageHost) : c[1]) + "\"");
      }
    }
    pool.SaveToOptionsStorage();
  }
  if (!left.empty()) {
    ReportNotRestored(left, "Обновление от " + when + " отменено, кроме файлов, измененных после него:");
    return;
  }
  Log("Обновление от " + when + " отменено.");
  Say("Обновление от " + when + " отменено. Все измененные им файлы возвращены к прежним версиям.", "Отмена обновления",
      TMsgDlgType::mtInformation);
}

}  // namespace dlgEasySetup
