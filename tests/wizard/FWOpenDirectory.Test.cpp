/*
 * Checks the folder browser used by the setup wizard against a scripted headless browse dialog.
 * Each test queues a series of selections with Script().Browse and then calls Execute. It then
 * reads what the script recorded: the request sent to the dialog, and whether OK was enabled after
 * each selection.
 */
#include <gtest/gtest.h>

#include "platform/Platform.Folders.h"
#include "support/TestSupport.h"
#include "wizard/dlgEasySetup.h"

using namespace Platform::Controls;

namespace {
// Resets the scripted dialog before each test, so that requests and button states from an earlier
// test are not seen.
struct Browse : ::testing::Test {
  Browse() { TApplication::Instance().ResetScript(); }
  THeadlessScript& Script() { return TApplication::Instance().Script(); }
};
}  // namespace

TEST_F(Browse, OkIsEnabledOnlyWhereTheClientLives) {
  TestSupport::TTempDir dir;
  std::string client = dir.File("Калор");
  std::string other = dir.File("other");
  // Only this folder holds Client/kalorum.exe, so it is the one selection where the wizard's
  // handler should enable OK.
  TestSupport::WriteFile(TestSupport::Join(client, "Client/kalorum.exe"), "");
  dlgEasySetup::TfrmEasySetup form;
  form.SetHandle(1234);
  auto& dialog = *form.FWOpenDirectory1;
  // other is visited first and client last; true confirms the final selection.
  Script().Browse({other, client}, true);
  EXPECT_TRUE(dialog.Execute(-1));  // -1: the owner handle taken at creation
  EXPECT_EQ(Script().BrowseRequests[0].OwnerHandle, 0);
  EXPECT_EQ(Script().BrowseRequests[0].Title, "Browse For Folder");
  EXPECT_EQ(Script().BrowseRequests[0].StatusText, "Specify the directory:");
  EXPECT_EQ(Script().BrowseRequests[0].Flags, 0x50u);
  // The start folder "c:\", then each selection in turn.
  EXPECT_EQ(Script().BrowseButtonStates[0], (std::vector<bool>{false, false, true}));
  // A confirmed folder comes back with a trailing path delimiter.
  EXPECT_EQ(dialog.DirName(), client + Platform::Folders::PathDelimiter());

  Script().Browse({client, other}, true);
  EXPECT_FALSE(dialog.Execute(77));  // OK is disabled on the last folder
  EXPECT_EQ(Script().BrowseRequests[1].OwnerHandle, 77);
  EXPECT_EQ(dialog.DirName(), "");
}

TEST_F(Browse, WithoutAHandlerOkStaysEnabledAndVirtualFoldersGiveNothing) {
  FWOpenDirectory::TFWOpenDirectory dialog(nullptr);
  Script().Browse({"anything", "else"}, true);
  // A dialog created with no owner form has no handler, so every selection keeps OK enabled.
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(Script().BrowseButtonStates[0], (std::vector<bool>{true, true, true}));
  Script().Browse({"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"}, true, false);  // a folder without a path
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.DirName(), "");
  Script().Browse({"x"}, false);  // cancelled
  EXPECT_FALSE(dialog.Execute());
  dialog.Style.Include(FWOpenDirectory::TFWOpenDirStyle::odsReturnOnlyFSDirs);
  dialog.Style.Include(FWOpenDirectory::TFWOpenDirStyle::odsBrowseIncludeFiles);
  // Including the two styles adds two bits to the 0x50 seen in the default request.
  EXPECT_EQ(dialog.Flags(), 0x4051u);
}
