/*
 * Holds the state of forms and controls and runs their events; a backend mirrors that state, or,
 * when headless, a test script plays the user. Each control adds itself to its form's list when
 * constructed and removes itself when destroyed, and the form owns none of them. Setters store the
 * value and then call Changed, which reaches a peer only if a backend attached one. TApplication
 * is one lazily built instance that forwards every request to its backend, the headless one unless
 * SetBackend gives another.
 */
#include "Platform.Controls.h"
#include "Platform.Folders.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Platform::Controls {

// Controls ------------------------------------------------------------------------------

TControl::TControl(TForm& owner, std::string name, TRect bounds)
    : FOwner(owner), FName(std::move(name)), FBounds(bounds) {
  // Registration order is the form's list order; GraphicControlAt scans it backwards, so a control
  // constructed later lies on top.
  owner.Register(this);
}

TControl::~TControl() { FOwner.Unregister(this); }

void TControl::Click() {
  if (OnClick) Dispatch([&] { OnClick(*this); });
}
void TControl::DblClick() {
  if (OnDblClick) Dispatch([&] { OnDblClick(*this); });
}
void TControl::MouseDown(TMouseButton b, int x, int y) {
  if (OnMouseDown) Dispatch([&] { OnMouseDown(*this, b, x, y); });
}
void TControl::MouseUp(TMouseButton b, int x, int y) {
  if (OnMouseUp) Dispatch([&] { OnMouseUp(*this, b, x, y); });
}

// ETerminated is caught first and rethrown so a headless Terminate unwinds to the test; EAbort
// ends the handler with no box; any other std::exception is shown; others pass through.
void Dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const ETerminated&) {
    throw;
  } catch (const Rtl::EAbort&) {
  } catch (const std::exception& e) {
    TApplication::Instance().ShowException(e);
  }
}

void TControl::SetPeer(std::unique_ptr<TControlPeer> peer) { FPeer = std::move(peer); }

void TControl::Changed() {
  if (FPeer) FPeer->Update();
}

void TControl::SetVisible(bool value) {
  // An unchanged value returns before Changed, so the peer is not asked to update.
  if (FVisible == value) return;
  FVisible = value;
  Changed();
}

// A zero width in the bounds marks the label AutoSize, leaving the backend to size it to its text
// through SetSize.
TLabel::TLabel(TForm& owner, std::string name, TRect bounds, std::string caption)
    : TControl(owner, std::move(name), bounds), AutoSize(bounds.Width == 0), FCaption(std::move(caption)) {}

void TLabel::SetCaption(std::string caption) {
  FCaption = std::move(caption);
  Changed();
}

void TLabel::SetFontColor(TColor color) {
  FFont.Color = color;
  Changed();
}

void TLabel::SetBold(bool bold) {
  FFont.Bold = bold;
  Changed();
}

void TImage::SetPicture(TPicture picture) {
  FPicture = std::move(picture);
  Changed();
}

TMemo::TMemo(TForm& owner, std::string name, TRect bounds) : TControl(owner, std::move(name), bounds) {}

void TMemo::SetLines(std::vector<std::string> lines) {
  FLines = std::move(lines);
  Changed();
}

TRichEdit::TRichEdit(TForm& owner, std::string name, TRect bounds) : TControl(owner, std::move(name), bounds) {}

void TRichEdit::AddLine(const std::string& line) {
  FLines.push_back(line);
  Changed();
}

void TRichEdit::AddLines(const std::vector<std::string>& lines) {
  // An empty batch returns before Changed, so the peer gets no update for nothing added.
  if (lines.empty()) return;
  FLines.insert(FLines.end(), lines.begin(), lines.end());
  Changed();
}

void TRichEdit::Clear() {
  FLines.clear();
  Changed();
}

TProgressBar::TProgressBar(TForm& owner, std::string name, TRect bounds) : TControl(owner, std::move(name), bounds) {}

void TProgressBar::SetRange(int min, int max) {
  FMin = min;
  FMax = max;
  Changed();
}

void TProgressBar::SetPosition(int position) {
  // std::clamp needs FMin no greater than FMax; with 0..100, SetPosition(150) stores 100. SetRange
  // does not re-clamp a stored position.
  FPosition = std::clamp(position, FMin, FMax);
  Changed();
}

// Tree --------------------------------------------------------------------------------

TTreeNode::TTreeNode(TTreeView& tree, TTreeNode* parent, std::string text)
    : FTree(tree), FParent(parent), FText(std::move(text)) {}

void TTreeNode::SetText(std::string text) {
  FText = std::move(text);
  // Node setters tell the tree's peer which aspect changed, so the backend updates only that part.
  if (auto* peer = FTree.Peer()) peer->NodeChanged(*this, TNodeChange::Text);
}

void TTreeNode::SetImageIndex(int index) {
  FImageIndex = index;
  if (auto* peer = FTree.Peer()) peer->NodeChanged(*this, TNodeChange::Image);
}

// A non-negative peer answer wins, so a tick made in the control is seen; the base peer's -1 falls
// back to FStateIndex.
int TTreeNode::StateIndex() const {
  if (auto* peer = FTree.Peer()) {
    int fromControl = peer->NodeStateIndex(*this);
    if (fromControl >= 0) return fromControl;
  }
  return FStateIndex;
}

void TTreeNode::SetStateIndex(int index) {
  FStateIndex = index;
  if (auto* peer = FTree.Peer()) peer->NodeChanged(*this, TNodeChange::State);
}

void TTreeNode::SetExpanded(bool expanded) {
  FExpanded = expanded;
  if (auto* peer = FTree.Peer()) peer->NodeChanged(*this, TNodeChange::Expanded);
}

TTreeView::TTreeView(TForm& owner, std::string name, TRect bounds) : TControl(owner, std::move(name), bounds) {}

// Inserts at the front or back of the parent's children, or of the roots for a null parent, before
// telling the peer; the list owns the returned node.
TTreeNode* TTreeView::Add(TTreeNode* parent, const std::string& text, bool first) {
  auto& list = parent ? parent->FChildren : FRoots;
  auto node = std::make_unique<TTreeNode>(*this, parent, text);
  TTreeNode* raw = node.get();
  list.insert(first ? list.begin() : list.end(), std::move(node));
  if (auto* peer = Peer()) peer->NodeAdded(*raw, first);
  return raw;
}

TTreeNode* TTreeView::AddChildFirst(TTreeNode* parent, const std::string& text) { return Add(parent, text, true); }
TTreeNode* TTreeView::AddChild(TTreeNode* parent, const std::string& text) { return Add(parent, text, false); }

// The peer hears of the deletion while the node still exists; erasing its unique_ptr destroys the
// whole subtree, so a selection inside it is cleared first. The node must belong to this tree.
void TTreeView::Delete(TTreeNode* node) {
  if (!node) return;
  if (auto* peer = Peer()) peer->NodeDeleting(*node);
  auto covers = [&](TTreeNode* n) {
    for (TTreeNode* p = FSelected; p; p = p->Parent())
      if (p == n) return true;
    return false;
  };
  if (covers(node)) FSelected = nullptr;
  auto& list = node->Parent() ? node->Parent()->FChildren : FRoots;
  list.erase(std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == node; }));
}

namespace {
// Depth first, parent before children: roots A (children B, C) and D give A, B, C, D.
void CollectNodes(const std::vector<std::unique_ptr<TTreeNode>>& list, std::vector<TTreeNode*>& out) {
  for (const auto& n : list) {
    out.push_back(n.get());
    CollectNodes(n->Children(), out);
  }
}
}  // namespace

std::vector<TTreeNode*> TTreeView::Items() const {
  std::vector<TTreeNode*> nodes;
  CollectNodes(FRoots, nodes);
  return nodes;
}

void TTreeView::SetTopItem(TTreeNode* node) {
  if (auto* peer = Peer(); peer && node) peer->NodeMadeTop(*node);
}

// Deleting each root through Delete, last first, lets the peer see every removal and clears the
// selection.
void TTreeView::Clear() {
  while (!FRoots.empty()) Delete(FRoots.back().get());
}

void TTreeView::Select(TTreeNode* node) {
  FSelected = node;
  Changed();
}

void TTreeView::SetImageList(intptr_t handle) {
  ImageList = handle;
  Changed();
}

void TTreeView::SetCheckBoxStyle(bool on) {
  FCheckBoxStyle = on;
  Changed();
}

// If the subclass handler throws, handled stays false and the default runs; only a hit on a node's
// text or icon selects it.
void TTreeView::LeftClick(TTreeNode* node, THitArea area) {
  bool handled = false;
  Dispatch([&] { handled = HandleLeftButtonDown(node, area); });
  if (!handled && node && (area == THitArea::Text || area == THitArea::Icon)) Select(node);
}

// Form --------------------------------------------------------------------------------

TForm::TForm(std::string name, std::string caption, int clientWidth, int clientHeight)
    : FName(std::move(name)), FCaption(std::move(caption)), FClientWidth(clientWidth), FClientHeight(clientHeight) {}

TForm::~TForm() = default;

void TForm::Unregister(TControl* control) { std::erase(FControls, control); }

TControl* TForm::FindControl(const std::string& name) const {
  for (TControl* c : FControls)
    if (c->Name() == name) return c;
  return nullptr;
}

// Scans from the last registered control backwards, skipping windowed and hidden controls.
TControl* TForm::GraphicControlAt(int x, int y) const {
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it)
    if (!(*it)->IsWindowed() && (*it)->Visible() && (*it)->Bounds().Contains(x, y)) return *it;
  return nullptr;
}

// Closing again returns true at once. FClosed is checked again after OnCloseQuery, which may
// itself have closed the form. OnClosed runs outside Dispatch, so its errors reach the caller.
bool TForm::Close() {
  if (FClosed) return true;
  bool allowed = true;
  if (OnCloseQuery) Dispatch([&] { allowed = OnCloseQuery(*this); });
  if (!allowed || FClosed) return FClosed;
  FClosed = true;
  if (OnClosed) OnClosed(*this);
  TApplication::Instance().FormClosed(*this);
  return true;
}

// Headless backend --------------------------------------------------------------------

class THeadlessBackend final : public TBackend {
public:
  explicit THeadlessBackend(THeadlessScript& script) : FScript(script) {}
  void Attach(TForm&) override {}
  void Show(TForm&) override {}
  // Processings counts from 1; std::exchange empties Run before the call, so an action that
  // processes messages again can't rerun itself. An action for a count already passed never runs.
  void ProcessMessages() override {
    int n = ++FScript.Processings;
    for (auto& action : FScript.FActions)
      if (action.At == n && action.Run) std::exchange(action.Run, nullptr)();
  }
  // Stops when the form closes or no action is scheduled after the previous count: with actions at
  // 1 and 3, rounds 1, 2 and 3 run, then it ends.
  void Run(TForm& form) override {
    while (!form.Closed()) {
      int before = FScript.Processings;
      ProcessMessages();
      bool pending = std::any_of(FScript.FActions.begin(), FScript.FActions.end(),
                                 [&](const auto& a) { return a.Run && a.At > before; });
      if (!pending) break;  // nothing more will happen
    }
  }
  // Every box is recorded; an OK-only box returns mrOk without using an answer, and a question
  // with no queued answer throws.
  int MessageBox(TForm*, const std::string& text, const std::string& caption, TMsgDlgType type,
                 TMsgDlgButtons buttons, int) override {
    FScript.Shown.push_back({text, caption, type, buttons});
    if (buttons == TMsgDlgButtons::OK) return mrOk;  // nothing to choose; scripted answers wait for questions
    if (FScript.FAnswers.empty()) {
      throw Rtl::EInvalidOperation("Unexpected question: " + text);
    }
    int answer = FScript.FAnswers.front();
    FScript.FAnswers.pop_front();
    return answer;
  }
  // With no scripted browse the result is not chosen. ChangeFolder is asked for the start folder
  // and each selection, and only its last answer enables OK; the path returned is the last
  // selection as scripted, without the added delimiter.
  TFolderBrowseResult BrowseForFolder(const TFolderBrowseRequest& request) override {
    FScript.BrowseRequests.push_back(request);
    TFolderBrowseResult result;
    if (FScript.FBrowses.empty()) return result;
    auto browse = std::move(FScript.FBrowses.front());
    FScript.FBrowses.pop_front();
    std::vector<bool> states;
    std::vector<std::string> folders;
    if (!request.StartDir.empty()) folders.push_back(request.StartDir);
    // A selected folder reaches the owner with a trailing delimiter, as the shell's does.
    for (std::string f : browse.Selections) {
      if (f.empty() || (f.back() != '\\' && f.back() != '/')) f += Folders::PathDelimiter();
      folders.push_back(f);
    }
    bool enabled = true;
    for (const auto& f : folders) {
      enabled = request.ChangeFolder ? request.ChangeFolder(f) : true;
      states.push_back(enabled);
    }
    FScript.BrowseButtonStates.push_back(states);
    result.Chosen = browse.Choose && enabled;
    result.HasPath = result.Chosen && browse.HasPath;
    if (result.HasPath && !browse.Selections.empty()) result.Path = browse.Selections.back();
    return result;
  }
  void FormClosed(TForm&) override {}
  [[noreturn]] void Terminate(int exitCode) override { throw ETerminated(exitCode); }

private:
  THeadlessScript& FScript;
};

// Application -------------------------------------------------------------------------

TApplication::TApplication() : FBackend(std::make_unique<THeadlessBackend>(FScript)) {}

TApplication& TApplication::Instance() {
  static TApplication app;
  return app;
}

void TApplication::SetBackend(std::unique_ptr<TBackend> backend) {
  FHeadless = backend == nullptr;
  FBackend = backend ? std::move(backend) : std::make_unique<THeadlessBackend>(FScript);
}

void TApplication::Attach(TForm& form) { FBackend->Attach(form); }
void TApplication::ProcessMessages() { FBackend->ProcessMessages(); }
void TApplication::Show(TForm& form) { FBackend->Show(form); }
void TApplication::Run(TForm& form) { FBackend->Run(form); }

int TApplication::MessageBox(TForm* owner, const std::string& text, const std::string& caption, TMsgDlgType type,
                             TMsgDlgButtons buttons, int defaultButton) {
  return FBackend->MessageBox(owner, text, caption, type, buttons, defaultButton);
}

TFolderBrowseResult TApplication::BrowseForFolder(const TFolderBrowseRequest& request) {
  return FBackend->BrowseForFolder(request);
}

void TApplication::ShowMessage(const std::string& text) {
  MessageBox(nullptr, text, "Zemblo", TMsgDlgType::mtCustom, TMsgDlgButtons::OK);
}

void TApplication::ShowException(const std::exception& e) {
  std::string text = e.what();
  // A full stop is added unless the text is empty or ends with one: 'Disk full' becomes 'Disk
  // full.'.
  if (!text.empty() && text.back() != '.') text += '.';
  MessageBox(nullptr, text, "Zemblo", TMsgDlgType::mtError, TMsgDlgButtons::OK);
}

void TApplication::Terminate(int exitCode) {
  FBackend->Terminate(exitCode);
  std::abort();  // backends do not return from Terminate
}

void TApplication::FormClosed(TForm& form) { FBackend->FormClosed(form); }

}  // namespace Platform::Controls
