/*
 * Tests a tree view whose state images act as check boxes. The fixture builds a single three-level
 * branch. LeftClick simulates a click on a chosen hit area, and GetChecked reads a node's state. A
 * click on the check area cascades to the descendants unless the OnCheck handler narrows the
 * cascade or vetoes the state.
 */
#include <gtest/gtest.h>

#include "wizard/TKCheckedTreeView.h"

using namespace TKCheckedTreeView;
using namespace Platform::Controls;

namespace {
struct Tree : ::testing::Test {
  TForm Form{"f", "f", 100, 100};
  TTKCheckedTreeView View{Form, "tree", {0, 0, 100, 100}};
  // Root, Child and Grandchild form one chain, so a cascade from Root must reach all three.
  TTreeNode* Root = View.AddChild(nullptr, "root");
  TTreeNode* Child = View.AddChild(Root, "child");
  TTreeNode* Grandchild = View.AddChildFirst(Child, "grandchild");
};
}  // namespace

TEST_F(Tree, AClickOnACheckBoxChecksTheWholeBranch) {
  EXPECT_FALSE(View.GetChecked(Root));  // a state image never set reads unchecked
  View.LeftClick(Root, THitArea::StateIcon);
  EXPECT_TRUE(View.GetChecked(Root));
  EXPECT_TRUE(View.GetChecked(Child));
  EXPECT_TRUE(View.GetChecked(Grandchild));
  EXPECT_EQ(View.Selected(), nullptr);  // the click did not select
  View.LeftClick(Root, THitArea::StateIcon);
  EXPECT_FALSE(View.GetChecked(Grandchild));
  // After the unchecking click the node carries state image index 1.
  EXPECT_EQ(Grandchild->StateIndex(), 1);
}

TEST_F(Tree, TheCheckEventCanNarrowOrVetoTheClick) {
  std::vector<std::string> seen;
  View.OnCheck = [&](TTKCheckedTreeView&, TTreeNode* node, bool& state, bool& sub) {
    seen.push_back(node->Text());
    // Clearing sub keeps the change to the clicked node. The recorded names show that OnCheck ran
    // once per click and not for the descendants.
    sub = false;
    if (node == Grandchild) state = false;
  };
  View.LeftClick(Child, THitArea::StateIcon);
  EXPECT_TRUE(View.GetChecked(Child));
  EXPECT_FALSE(View.GetChecked(Grandchild));
  View.LeftClick(Grandchild, THitArea::StateIcon);
  EXPECT_FALSE(View.GetChecked(Grandchild));
  EXPECT_EQ(seen, (std::vector<std::string>{"child", "grandchild"}));
}

TEST_F(Tree, AClickOnTheTextSelectsAndLeavesTheCheck) {
  View.SetChecked(Child, true, false);
  View.LeftClick(Child, THitArea::Text);
  EXPECT_EQ(View.Selected(), Child);
  EXPECT_TRUE(View.GetChecked(Child));
  EXPECT_FALSE(View.GetChecked(Root));
}

TEST_F(Tree, TheCheckBoxStyle) {
  View.SetCheckBox(true);
  // Setting the same value twice leaves the style as it was.
  View.SetCheckBox(true);
  EXPECT_TRUE(View.CheckBox());
  EXPECT_TRUE(View.CheckBoxStyle());
  View.SetCheckBox(false);
  EXPECT_FALSE(View.CheckBoxStyle());
  // Deleting a node removes it from its parent's children, along with its own child.
  View.Delete(Child);
  EXPECT_EQ(Root->Count(), 0);
}
