/*
 * Drives the page logic of the express update wizard without real file work. TTestWizard replaces
 * the copy, restore, shortcut and connection steps with counters. Its copy pumps pending messages,
 * so the headless script can click buttons while the copy runs. Tests click the Image2/Image3
 * buttons or their labels and answer questions through Script().Answer. They then read the page
 * state, the questions shown and the counters.
 */
#include <gtest/gtest.h>

#include "lib/Common/Common.Config.h"
#include "platform/Platform.Resources.h"
#include "platform/Platform.Sync.h"
#include "support/TestSupport.h"
#include "wizard/dlgEasySetup.h"

using namespace dlgEasySetup;

namespace {

const std::string kCloseQuestion = "Закрыть утилиту экспресс обновления?";
const std::string kCancelQuestion = "Отменить процесс экспресс обновления?";

// The wizard with page work that a test can watch: the copy logs a line and processes
// pending messages a number of times, checking for a cancel before each step.
class TTestWizard : public TfrmEasySetup {
public:
  // Number of logged steps. Each step calls ProcessMessages once, which gives the script one
  // chance to act.
  int CopySteps = 3;
  bool CopyFails = false;
  int Restores = 0, ShortCutRuns = 0, ConnectionRuns = 0, Copies = 0;
  // Leaves the loop once BreakInstall is set. This is how a cancel during the copy shows up in the
  // number of status lines.
  void CopyData() override {
    ++Copies;
    for (int i = 0; i < CopySteps && !BreakInstall; ++i) {
      Log("step " + std::to_string(i));
      TApplication::Instance().ProcessMessages();
    }
    // Thrown after the loop, so the steps are logged before the wizard reports the error.
    if (CopyFails) throw Rtl::EOSError(5, "Отказано в доступе");
  }
  void RestoreBackup() override { ++Restores; }
  void CreateShortCuts() override { ++ShortCutRuns; }
  void AddConnections() override { ++ConnectionRuns; }
};

class Wizard : public ::testing::Test {
protected:
  Wizard() { TApplication::Instance().ResetScript(); }
  THeadlessScript& Script() { return TApplication::Instance().Script(); }
  // Texts of every message box shown so far, in order.
  std::vector<std::string> Questions() {
    std::vector<std::string> texts;
    for (const auto& m : Script().Shown) texts.push_back(m.Text);
    return texts;
  }
  // Points resource loading at the test art folder for the fixture's lifetime. It is declared
  // before W, so it is in place when the wizard is built.
  Platform::Resources::ScopedResourceFolder Art{TestSupport::Join(TestSupport::SourceDir(), "wizard/art")};
  TTestWizard W;
};

}  // namespace

TEST_F(Wizard, TheWelcomePageAsLaidOut) {
  W.FormCreate();
  EXPECT_EQ(W.Caption(), "Zemblo");
  EXPECT_EQ(W.ClientWidth(), 694);
  EXPECT_EQ(W.ClientHeight(), 497);
  EXPECT_EQ(W.PageState(), TPageState::psHello);
  // The banner is a PNG as wide as the client area. The button faces are bitmaps: Image2 shares
  // Image4's normal face, and Image5 holds a different one.
  EXPECT_EQ(W.Image1.Picture().Width, 694);
  EXPECT_EQ(W.Image1.Picture().Bytes.substr(1, 3), "PNG");
  EXPECT_EQ(W.Image2.Picture(), W.Image4.Picture());
  EXPECT_EQ(W.Image4.Picture().Bytes.substr(0, 2), "BM");
  EXPECT_NE(W.Image4.Picture(), W.Image5.Picture());
  std::vector<std::string> visible;
  // Collects the visible controls in the form's own order; the welcome page shows exactly these
  // eight.
  for (TControl* c : W.Controls())
    if (c->Visible()) visible.push_back(c->Name());
  EXPECT_EQ(visible, (std::vector<std::string>{"Image1", "Label1", "Label2", "Image2", "lblCancel", "Image3", "lblNext",
                                                "memInfo"}));
  auto lines = W.memInfo.Lines();
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[1], "Данное приложение выполнит обновление файлов программного комплекса ТАРВЕЛ ");
  EXPECT_EQ(lines[11], std::string(52, '='));
  EXPECT_EQ(lines[19], "Для отмены установки нажмите кнопку \"Отмена\"");
  EXPECT_EQ(W.Label2.Caption(), "Экспресс обновление программного комплекса ТАРВЕЛ - Калор 7");
  EXPECT_TRUE(W.Label1.Font().Bold);
  EXPECT_EQ(W.lblNext.Font().Color, clWindowText);
  EXPECT_TRUE(W.tvShortCuts.CheckBox());
  EXPECT_EQ(W.FWOpenDirectory1->Title, "Browse For Folder");
}

TEST_F(Wizard, ThePagesInTurn) {
  W.FormCreate();
  // A preset connection, so that the connections page has one node to show, checked.
  W.AutoConnections->Add(Common::Config::WebStorageHost);
  W.Image3.Click();  // Next: the copy runs and ends
  EXPECT_EQ(W.PageState(), TPageState::psCopyData);
  EXPECT_EQ(W.Copies, 1);
  EXPECT_FALSE(W.StartInstall);
  EXPECT_EQ(W.lblStatus.Caption(), "Копирование завершено. Для продолжения нажмите \"Далее>\"");
  // One status line for each of the three CopySteps.
  EXPECT_EQ(W.memStatus.Lines().size(), 3u);

  W.lblNext.Click();  // the label forwards to the same rule
  EXPECT_EQ(W.PageState(), TPageState::psShortCuts);
  EXPECT_TRUE(W.lblShortCuts.Visible());
  EXPECT_TRUE(W.tvShortCuts.Visible());
  EXPECT_FALSE(W.memStatus.Visible());

  W.Image3.Click();
  EXPECT_EQ(W.PageState(), TPageState::psConnections);
  EXPECT_EQ(W.ShortCutRuns, 1);
  EXPECT_EQ(W.lblShortCuts.Caption(), "Выберите папки которые необходимо подключить к Тарвел Калоре:");
  ASSERT_EQ(W.tvShortCuts.Roots().size(), 1u);
  EXPECT_EQ(W.tvShortCuts.Roots()[0]->Text(), Common::Config::WebStorageHost);
  // The preset node starts checked.
  EXPECT_TRUE(W.tvShortCuts.GetChecked(W.tvShortCuts.Roots()[0].get()));

  W.Image3.Click();
  EXPECT_EQ(W.PageState(), TPageState::psDone);
  EXPECT_EQ(W.ConnectionRuns, 1);
  EXPECT_FALSE(W.tvShortCuts.Visible());
  EXPECT_EQ(W.lblCancel.Font().Color, DisabledTextColor);
  EXPECT_EQ(W.lblNext.Caption(), "Готово");
  EXPECT_TRUE(W.lblFinish.Visible());

  W.Image2.Click();  // Cancel is disabled here
  EXPECT_TRUE(Questions().empty());
  EXPECT_FALSE(W.Close());  // and so is the close box
  EXPECT_FALSE(W.Closed());
  // On the final page Next closes the wizard without a question and without a restore.
  W.Image3.Click();
  EXPECT_TRUE(W.Closed());
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(W.Restores, 0);
}

TEST_F(Wizard, NextIsIgnoredWhileTheCopyRuns) {
  W.FormCreate();
  TPageState during = TPageState::psClose;
  // At the second message processing inside the copy, Next is pressed again and its label
  // double-clicked. Neither may start another copy or change the page.
  Script().At(2, [&] {
    W.Image3.Click();
    W.lblNext.DblClick();
    during = W.PageState();
  });
  W.Image3.Click();
  EXPECT_EQ(during, TPageState::psCopyData);
  EXPECT_EQ(W.PageState(), TPageState::psCopyData);
  EXPECT_EQ(W.Copies, 1);
}

TEST_F(Wizard, ADoubleClickOnNextMovesTwoPages) {
  W.FormCreate();
  // On the welcome page the second press arrives while the copy runs.
  Script().At(1, [&] { W.Image3.DblClick(); });
  // The double click at the first processing lands while the copy runs and is dropped.
  W.Image3.Click();
  EXPECT_EQ(W.PageState(), TPageState::psCopyData);
  W.Image3.Click();
  // A click followed by a double click counts as two presses, moving from the copy page through
  // shortcuts to connections.
  W.Image3.DblClick();
  EXPECT_EQ(W.PageState(), TPageState::psConnections);
}

TEST_F(Wizard, CancelAnsweredNoChangesNothing) {
  W.FormCreate();
  // On the welcome page Cancel asks the close question; answered No, the wizard stays.
  Script().Answer(mrNo);
  W.Image2.Click();
  // During the copy, the cancel question is asked instead; No lets the copy continue to its end.
  Script().At(2, [&] {
    Script().Answer(mrNo);
    W.lblCancel.Click();
  });
  W.Image3.Click();
  // After the copy, while still on its page, Cancel asks the cancel question too.
  Script().Answer(mrNo);
  W.Image2.Click();
  EXPECT_EQ(Questions(), (std::vector<std::string>{kCloseQuestion, kCancelQuestion, kCancelQuestion}));
  EXPECT_EQ(Script().Shown[0].Caption, "Завершение программы");
  EXPECT_EQ(W.PageState(), TPageState::psCopyData);
  EXPECT_FALSE(W.BreakInstall);
  EXPECT_FALSE(W.Closed());
  EXPECT_EQ(W.Restores, 0);
  EXPECT_EQ(W.memStatus.Lines().size(), 3u);  // the copy ran to its end
}

TEST_F(Wizard, ADoubleClickOnCancelCountsOnce) {
  W.FormCreate();
  Script().Answer(mrNo);
  W.Image2.Click();
  // The double clicks that follow the first click are not treated as new presses, so only one
  // question appears.
  W.Image2.DblClick();
  W.lblCancel.DblClick();
  EXPECT_EQ(Questions().size(), 1u);
}

TEST_F(Wizard, CancelDuringTheCopyRestoresStopsAndCloses) {
  W.FormCreate();
  // Ten steps, so the copy would log many lines unless the cancel stops it.
  W.CopySteps = 10;
  // Yes at the second processing sets BreakInstall, so the loop in CopyData leaves after its
  // second step.
  Script().At(2, [&] {
    Script().Answer(mrYes);
    W.Image2.Click();
  });
  W.Image3.Click();
  EXPECT_TRUE(W.BreakInstall);
  EXPECT_EQ(W.memStatus.Lines().size(), 3u);  // two steps, then the restore line
  EXPECT_EQ(W.memStatus.Lines().back(), "Произвожу процесс восстановления данных.");
  EXPECT_EQ(W.Restores, 2);  // at once, and again when the copy has stopped
  EXPECT_TRUE(W.Closed());
  EXPECT_FALSE(W.StartInstall);
}

TEST_F(Wizard, CancelAfterTheCopyGoesToTheFinalPage) {
  W.FormCreate();
  W.Image3.Click();
  W.Image3.Click();  // the shortcuts page
  // Once the copy has ended, a confirmed cancel restores once and moves to the final page instead
  // of closing.
  Script().Answer(mrYes);
  W.Image2.Click();
  EXPECT_EQ(W.Restores, 1);
  EXPECT_EQ(W.PageState(), TPageState::psDone);
  EXPECT_EQ(W.lblFinish.Caption(), "Экспресс установка отменена пользователем. Для завершения нажмите кнопку \"Готово\"");
  EXPECT_FALSE(W.Closed());
}

TEST_F(Wizard, TheCloseRequestRunsTheCancelRule) {
  W.FormCreate();
  Script().Answer(mrNo);
  // Close is refused when the question is answered No and allowed when it is answered Yes. The
  // close question is asked both times.
  EXPECT_FALSE(W.Close());
  Script().Answer(mrYes);
  EXPECT_TRUE(W.Close());
  EXPECT_EQ(Questions(), (std::vector<std::string>{kCloseQuestion, kCloseQuestion}));
}

TEST_F(Wizard, HiddenPagesRunTheirWorkInOneStep) {
  W.FormCreate();
  // With both pages hidden, their work runs on the click that leaves the copy page, so the second
  // Next ends on the final page.
  W.ShowLinksDialog = false;
  W.ShowConnectionsDialog = false;
  W.Image3.Click();
  W.Image3.Click();
  EXPECT_EQ(W.PageState(), TPageState::psDone);
  EXPECT_EQ(W.ShortCutRuns, 1);
  EXPECT_EQ(W.ConnectionRuns, 1);
  EXPECT_FALSE(W.tvShortCuts.Visible());
}

TEST_F(Wizard, AnErrorOfTheCopyIsShownAndTheWizardStaysOnItsPage) {
  W.FormCreate();
  W.CopyFails = true;
  W.Image3.Click();
  ASSERT_EQ(Script().Shown.size(), 1u);
  // The exception's message is shown with a period appended.
  EXPECT_EQ(Script().Shown[0].Text, "Отказано в доступе.");
  EXPECT_EQ(W.PageState(), TPageState::psCopyData);
  EXPECT_FALSE(W.StartInstall);
  // The copy page still ends as if the copy had finished, so the user can go on with Next.
  EXPECT_EQ(W.lblStatus.Caption(), "Копирование завершено. Для продолжения нажмите \"Далее>\"");
  W.Image3.Click();
  EXPECT_EQ(W.PageState(), TPageState::psShortCuts);
}

TEST_F(Wizard, ButtonFacesLookPressedWhileHeld) {
  W.FormCreate();
  // Holding the left button on the Next label shows the pressed face in Image3; releasing it
  // restores the normal face.
  W.lblNext.MouseDown(TMouseButton::mbLeft, 0, 0);
  EXPECT_EQ(W.Image3.Picture(), W.Image5.Picture());
  W.lblNext.MouseUp(TMouseButton::mbLeft, 0, 0);
  EXPECT_EQ(W.Image3.Picture(), W.Image4.Picture());
  // The right button does not press.
  W.Image2.MouseDown(TMouseButton::mbRight, 0, 0);
  EXPECT_EQ(W.Image2.Picture(), W.Image4.Picture());
  // A cancel label shown in the disabled colour does not press either.
  W.lblCancel.SetFontColor(DisabledTextColor);
  W.lblCancel.MouseDown(TMouseButton::mbLeft, 0, 0);
  EXPECT_EQ(W.Image2.Picture(), W.Image4.Picture());
  // Nor does Next while StartInstall is set.
  W.StartInstall = true;
  W.Image3.MouseDown(TMouseButton::mbLeft, 0, 0);
  EXPECT_EQ(W.Image3.Picture(), W.Image4.Picture());
}

TEST_F(Wizard, ARunningClientStopsTheWizardBeforeItsWindow) {
  // Holding the client's named mutex makes the client appear to be running.
  Platform::Sync::TNamedMutex client(ClientMutexName);
  try {
    W.FormCreate();
    FAIL() << "the wizard went on";
  } catch (const ETerminated& e) {
    // The wizard ends with exit code 0 after a single warning.
    EXPECT_EQ(e.ExitCode, 0);
  }
  ASSERT_EQ(Script().Shown.size(), 1u);
  EXPECT_EQ(Script().Shown[0].Text, "Для установки обновления , необходимо завершить работу клиента Тарвел Калоры.");
  EXPECT_EQ(Script().Shown[0].Caption, "Внимание !!!");
  EXPECT_EQ(Script().Shown[0].Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(W.DataList, nullptr);  // nothing else ran
}
