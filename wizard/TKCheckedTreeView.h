#pragma once
// A tree view with a check box in front of every node: the control's own check-box
// style, state image 1 = unchecked and 2 = checked, and clicks on a check box that check
// or uncheck a whole branch unless the check event narrows them.
#include <functional>

#include "platform/Platform.Controls.h"

namespace TKCheckedTreeView {

using Platform::Controls::TTreeNode;

class TTKCheckedTreeView : public Platform::Controls::TTreeView {
public:
  using TOnCheckEvent =
      std::function<void(TTKCheckedTreeView& sender, TTreeNode* node, bool& newState, bool& applyForSubNodes)>;

  using TTreeView::TTreeView;

  bool GetChecked(const TTreeNode* node) const;
  void SetChecked(TTreeNode* node, bool checked, bool checkSubNodes);

  bool CheckBox() const { return FCheckBox; }
  void SetCheckBox(bool value);
  bool ControlCheckState() const { return FCSControl; }
  void SetControlCheckState(bool value) { FCSControl = value; }
  TOnCheckEvent OnCheck;

  bool HandleLeftButtonDown(TTreeNode* node, Platform::Controls::THitArea area) override;

private:
  bool FCheckBox = false;
  bool FCSControl = false;
};

}  // namespace TKCheckedTreeView
