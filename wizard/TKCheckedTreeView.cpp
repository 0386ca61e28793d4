/*
 * Keeps each node's check in its state index (2 checked, 1 unchecked). A left click on the state
 * icon flips that state and lets OnCheck change the new value or keep it to the clicked node. It
 * then applies the state, through all descendants when asked.
 */
#include "TKCheckedTreeView.h"

namespace TKCheckedTreeView {

using Platform::Controls::THitArea;

// A null node, and any state index other than 2, reads as unchecked.
bool TTKCheckedTreeView::GetChecked(const TTreeNode* node) const { return node && node->StateIndex() == 2; }

void TTKCheckedTreeView::SetChecked(TTreeNode* node, bool checked, bool checkSubNodes) {
  if (!node) return;
  node->SetStateIndex(checked ? 2 : 1);
  if (checkSubNodes)
    for (const auto& child : node->Children()) SetChecked(child.get(), checked, true);
}

void TTKCheckedTreeView::SetCheckBox(bool value) {
  FCheckBox = value;
  SetCheckBoxStyle(value);
}

bool TTKCheckedTreeView::HandleLeftButtonDown(TTreeNode* node, THitArea area) {
  if (!node || area != THitArea::StateIcon) return false;
  bool newState = !GetChecked(node);
  bool applyForSubNodes = true;
  if (OnCheck) OnCheck(*this, node, newState, applyForSubNodes);
  SetChecked(node, newState, applyForSubNodes);
  return true;  // handled: the click neither selects nor focuses the node
}

}  // namespace TKCheckedTreeView
