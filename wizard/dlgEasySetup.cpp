#include "dlgEasySetup.h"

#include "lib/Common/Common.Config.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "platform/Platform.Resources.h"
#include "platform/Platform.Shell.h"
#include "platform/Platform.Sync.h"

namespace dlgEasySetup {

const char* const ClientMutexName = "TarvelKalor_client";

namespace {

TPicture LoadPicture(const std::string& name, const std::string& ext, int width, int height) {
  return TPicture{Platform::Resources::Load(name, ext).value_or(""), width, height};
}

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

void TfrmEasySetup::BindEvents() {
  OnCloseQuery = [this](TForm&) { return FormCloseQuery(); };
  auto next = [this](TControl&) { Image3Click(); };
  Image3.OnClick = Image3.OnDblClick = lblNext.OnClick = lblNext.OnDblClick = next;
  auto cancel = [this](TControl&) { Image2Click(); };
  Image2.OnClick = lblCancel.OnClick = cancel;
  auto down = [this](TControl& c, TMouseButton b, int, int) { Image3MouseDown(static_cast<TImage&>(c), b); };
  auto up = [this](TControl& c, TMouseButton b, int, int) { Image3MouseUp(static_cast<TImage&>(c), b); };
  Image2.OnMouseDown = Image3.OnMouseDown = down;
  Image2.OnMouseUp = Image3.OnMouseUp = up;
  // The words on the faces forward their mouse events as if they came from the faces.
  lblNext.OnMouseDown = [this](TControl&, TMouseButton b, int, int) { Image3MouseDown(Image3, b); };
  lblNext.OnMouseUp = [this](TControl&, TMouseButton b, int, int) { Image3MouseUp(Image3, b); };
  lblCancel.OnMouseDown = [this](TControl&, TMouseButton b, int, int) { Image3MouseDown(Image2, b); };
  lblCancel.OnMouseUp = [this](TControl&, TMouseButton b, int, int) { Image3MouseUp(Image2, b); };
  tvShortCuts.OnCheck = [this](auto& sender, TTreeNode* node, bool& state, bool& sub) {
    tvShortCutsCheck(sender, node, state, sub);
  };
  FWOpenDirectory1->OnChangeFolder = [this](auto& sender, const std::string& path, bool& enable) {
    FWOpenDirectory1ChangeFolder(sender, path, enable);
  };
}

void TfrmEasySetup::FormCreate() {
  auto& app = TApplication::Instance();
  if (Platform::Sync::NamedMutexExists(ClientMutexName)) {
    app.MessageBox(this, "Для установки обновления , необходимо завершить работу клиента Тарвел Калоры.",
                   "Внимание !!!", TMsgDlgType::mtWarning, TMsgDlgButtons::OK);
    app.Terminate(0);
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
  LoadSettings();
}

void TfrmEasySetup::FormDestroy() {
  AutoConnections.reset();
  ShortCutList.reset();
  AutoLinks.reset();
  DataList.reset();
}

bool TfrmEasySetup::FormCloseQuery() {
  if (!CloseStatus) Image2Click();
  return CloseStatus;
}

void TfrmEasySetup::Log(const std::string& line) { memStatus.AddLine(line); }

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

void TfrmEasySetup::Image3Click() {
  Image3.SetPicture(Image4.Picture());
  SetPageState(static_cast<TPageState>(static_cast<int>(FPageState) + 1));
}

void TfrmEasySetup::Image2Click() {
  if (IsDisabled(lblCancel)) return;
  auto& app = TApplication::Instance();
  bool quietPage = FPageState == TPageState::psHello || FPageState == TPageState::psConnections ||
                   FPageState == TPageState::psDone || FPageState == TPageState::psClose;
  if (!StartInstall && quietPage) {
    if (app.MessageBox(this, "Закрыть утилиту экспресс обновления?", "Завершение программы",
                       TMsgDlgType::mtConfirmation, TMsgDlgButtons::YesNo, mrNo) == mrYes) {
      CloseStatus = true;
      Close();
    }
    return;
  }
  if (app.MessageBox(this, "Отменить процесс экспресс обновления?", "Завершение программы",
                     TMsgDlgType::mtConfirmation, TMsgDlgButtons::YesNo, mrNo) != mrYes)
    return;
  BreakInstall = true;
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

void TfrmEasySetup::FWOpenDirectory1ChangeFolder(FWOpenDirectory::TFWOpenDirectory&, const std::string& path,
                                                 bool& enableButton) {
  const char d = Platform::Folders::PathDelimiter();
  std::string folder = path.empty() || path.back() == d ? path : path + d;
  enableButton = Platform::Files::FileExists(folder + "Client" + d + "kalorum.exe");
}

void TfrmEasySetup::SetPageState(TPageState page) {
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
      if (ShowLinksDialog) tvShortCuts.Show();
      else SetPageState(TPageState::psConnections);
      break;
    case TPageState::psConnections: {
      lblShortCuts.SetCaption("Выберите папки которые необходимо подключить к Тарвел Калоре:");
      CreateShortCuts();
      TTreeNode* web = tvShortCuts.AddChild(nullptr, Common::Config::WebStorageHost);
      tvShortCuts.SetChecked(web, AutoConnections && AutoConnections->IndexOf(Common::Config::WebStorageHost) >= 0, false);
      if (ShowConnectionsDialog) tvShortCuts.Show();
      else SetPageState(TPageState::psDone);
      break;
    }
    case TPageState::psDone:
      tvShortCuts.Hide();
      lblShortCuts.Hide();
      AddConnections();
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

}  // namespace dlgEasySetup
