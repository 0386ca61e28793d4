#pragma once
// The window and its controls: a form with graphic controls painted by the form (labels,
// images), window controls (memo, rich text, progress bars, tree view), message boxes and
// the application. The state lives here; a backend mirrors it into real windows (Win32)
// or there is none (headless), in which case a test script plays the user.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../rtl/Rtl.Exceptions.h"
#include "../rtl/Rtl.StringList.h"

namespace Platform::Controls {

struct TRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Contains(int x, int y) const { return x >= Left && y >= Top && x < Left + Width && y < Top + Height; }
};

// Colours as 0x00BBGGRR; the system's window-text colour is a marker the backend resolves.
using TColor = uint32_t;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clWindowText = 0x80000008;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

class TForm;
class TControlPeer;

// A picture: the encoded bytes of a PNG or BMP image, with its size.
struct TPicture {
  std::string Bytes;
  int Width = 0, Height = 0;
  bool Empty() const { return Bytes.empty(); }
  friend bool operator==(const TPicture&, const TPicture&) = default;
};

class TControl {
public:
  explicit TControl(TForm& owner, std::string name, TRect bounds);
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  const std::string& Name() const { return FName; }
  TForm& Owner() const { return FOwner; }
  const TRect& Bounds() const { return FBounds; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Window controls have a window of their own; graphic controls are painted by the form.
  virtual bool IsWindowed() const { return false; }
  // The backend sizes controls that take the size of their content.
  void SetSize(int width, int height) {
    FBounds.Width = width;
    FBounds.Height = height;
  }

  std::function<void(TControl&)> OnClick, OnDblClick;
  std::function<void(TControl&, TMouseButton, int x, int y)> OnMouseDown, OnMouseUp;

  // Input as the backend (or a test) delivers it. An error that leaves a handler is shown
  // by the application's standard error box, as the message loop would.
  void Click();
  void DblClick();
  void MouseDown(TMouseButton b, int x, int y);
  void MouseUp(TMouseButton b, int x, int y);

  TControlPeer* Peer() const { return FPeer.get(); }
  void SetPeer(std::unique_ptr<TControlPeer> peer);

protected:
  void Changed();  // tells the peer that the state changed

private:
  TForm& FOwner;
  std::string FName;
  TRect FBounds;
  bool FVisible = true;
  std::unique_ptr<TControlPeer> FPeer;
};

struct TFont {
  std::string Name = "Tahoma";
  int Height = 11;  // pixels
  bool Bold = false;
  TColor Color = clWindowText;
};

class TLabel : public TControl {
public:
  TLabel(TForm& owner, std::string name, TRect bounds, std::string caption);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string caption);
  const TFont& Font() const { return FFont; }
  void SetFontColor(TColor color);
  void SetBold(bool bold);
  bool Transparent = true;
  // A long text is shortened in the middle with an ellipsis (for paths).
  bool PathEllipsis = false;
  // Laid out without a width: the label takes the size of its text.
  bool AutoSize = false;

private:
  std::string FCaption;
  TFont FFont;
};

class TImage : public TControl {
public:
  using TControl::TControl;
  const TPicture& Picture() const { return FPicture; }
  void SetPicture(TPicture picture);

private:
  TPicture FPicture;
};

class TMemo : public TControl {
public:
  TMemo(TForm& owner, std::string name, TRect bounds);
  bool IsWindowed() const override { return true; }
  bool ReadOnly = true;
  TColor Color = clWhite;
  std::vector<std::string> Lines() const { return FLines; }
  void SetLines(std::vector<std::string> lines);

private:
  std::vector<std::string> FLines;
};

class TRichEdit : public TControl {
public:
  TRichEdit(TForm& owner, std::string name, TRect bounds);
  bool IsWindowed() const override { return true; }
  const std::vector<std::string>& Lines() const { return FLines; }
  void AddLine(const std::string& line);
  // Many lines at once: the window shows them in one step.
  void AddLines(const std::vector<std::string>& lines);
  void Clear();

private:
  std::vector<std::string> FLines;
};

class TProgressBar : public TControl {
public:
  TProgressBar(TForm& owner, std::string name, TRect bounds);
  bool IsWindowed() const override { return true; }
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  void SetRange(int min, int max);
  void SetPosition(int position);

private:
  int FMin = 0, FMax = 100, FPosition = 0;
};

class TTreeView;

class TTreeNode {
public:
  TTreeNode(TTreeView& tree, TTreeNode* parent, std::string text);
  TTreeView& Tree() const { return FTree; }
  TTreeNode* Parent() const { return FParent; }
  const std::vector<std::unique_ptr<TTreeNode>>& Children() const { return FChildren; }
  int Count() const { return static_cast<int>(FChildren.size()); }
  TTreeNode* Item(int index) const { return FChildren.at(static_cast<std::size_t>(index)).get(); }
  const std::string& Text() const { return FText; }
  void SetText(std::string text);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  // The state image: 0 none, 1 unchecked, 2 checked (read from the control when it has one).
  int StateIndex() const;
  void SetStateIndex(int index);
  int StoredStateIndex() const { return FStateIndex; }
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool expanded);
  void* Data = nullptr;
  void* PeerItem = nullptr;  // the backend's item

private:
  friend class TTreeView;
  TTreeView& FTree;
  TTreeNode* FParent;
  std::vector<std::unique_ptr<TTreeNode>> FChildren;
  std::string FText;
  int FImageIndex = -1;
  int FStateIndex = 0;
  bool FExpanded = false;
};

enum class THitArea { Nowhere, Text, Icon, StateIcon, Button };

// What the program changed on a node; a backend updates that and nothing else, so that
// what the user did in the control (expanding, ticking) stays.
enum class TNodeChange { Text, Image, State, Expanded };

class TTreeView : public TControl {
public:
  TTreeView(TForm& owner, std::string name, TRect bounds);
  bool IsWindowed() const override { return true; }
  const std::vector<std::unique_ptr<TTreeNode>>& Roots() const { return FRoots; }
  // A new node as the first or last child of `parent` (a root when null).
  TTreeNode* AddChildFirst(TTreeNode* parent, const std::string& text);
  TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
  void Delete(TTreeNode* node);
  void Clear();
  // Every node, parents before their children (the order of the control's item indices).
  std::vector<TTreeNode*> Items() const;
  // Scrolls so that the node is the first one shown.
  void SetTopItem(TTreeNode* node);
  TTreeNode* Selected() const { return FSelected; }
  void Select(TTreeNode* node);
  int Indent = 19;
  intptr_t ImageList = 0;  // the image list handle of the normal images
  void SetImageList(intptr_t handle);
  // The control's check-box style.
  bool CheckBoxStyle() const { return FCheckBoxStyle; }
  void SetCheckBoxStyle(bool on);
  // A left button press on a node's part: a subclass may take it (true) before the
  // default handling (selection) runs.
  virtual bool HandleLeftButtonDown(TTreeNode* node, THitArea area) { return false; }
  // Delivers a left click as the control would get it (backend or test).
  void LeftClick(TTreeNode* node, THitArea area);

private:
  TTreeNode* Add(TTreeNode* parent, const std::string& text, bool first);
  std::vector<std::unique_ptr<TTreeNode>> FRoots;
  TTreeNode* FSelected = nullptr;
  bool FCheckBoxStyle = false;
};

// What a backend does for a control: create its window, follow its state, answer queries.
class TControlPeer {
public:
  virtual ~TControlPeer() = default;
  virtual void Update() = 0;
  // Tree views only.
  virtual void NodeAdded(TTreeNode&, bool first) {}
  virtual void NodeChanged(TTreeNode&, TNodeChange) {}
  virtual void NodeDeleting(TTreeNode&) {}
  virtual void NodeMadeTop(TTreeNode&) {}
  virtual int NodeStateIndex(const TTreeNode& node) const { return -1; }
};

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgButtons { OK, YesNo };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// The folder-browse dialog: what it shows and what it asks of its owner.
struct TFolderBrowseRequest {
  intptr_t OwnerHandle = 0;
  std::string Title, StatusText, StartDir, RootDir;
  uint32_t Flags = 0;
  bool ShowScreenCenter = true;
  bool EditReadOnly = false;
  // Called for the start folder and every selection; answers whether OK is enabled.
  std::function<bool(const std::string& path)> ChangeFolder;
};
struct TFolderBrowseResult {
  bool Chosen = false;  // the user pressed OK
  bool HasPath = false; // the chosen item has a file-system path
  std::string Path;
};

class TForm {
public:
  TForm(std::string name, std::string caption, int clientWidth, int clientHeight);
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  const std::string& Name() const { return FName; }
  const std::string& Caption() const { return FCaption; }
  int ClientWidth() const { return FClientWidth; }
  int ClientHeight() const { return FClientHeight; }
  const std::vector<TControl*>& Controls() const { return FControls; }
  TControl* FindControl(const std::string& name) const;
  intptr_t Handle() const { return FHandle; }
  void SetHandle(intptr_t handle) { FHandle = handle; }

  // A request to close: OnCloseQuery decides; true when the form closed.
  bool Close();
  bool Closed() const { return FClosed; }
  std::function<bool(TForm&)> OnCloseQuery;
  std::function<void(TForm&)> OnClosed;

  // The topmost visible graphic control at a client point (what a click hits).
  TControl* GraphicControlAt(int x, int y) const;

protected:
  friend class TControl;
  void Register(TControl* control) { FControls.push_back(control); }
  void Unregister(TControl* control);

private:
  std::string FName, FCaption;
  int FClientWidth, FClientHeight;
  std::vector<TControl*> FControls;
  intptr_t FHandle = 0;
  bool FClosed = false;
};

// A message box as the user saw it.
struct TShownMessage {
  std::string Text, Caption;
  TMsgDlgType Type;
  TMsgDlgButtons Buttons;
};

// The backend: real windows, or none.
class TBackend {
public:
  virtual ~TBackend() = default;
  virtual void Attach(TForm& form) = 0;  // creates the windows of the form and its controls
  virtual void ProcessMessages() = 0;
  virtual void Show(TForm& form) = 0;    // shows the form's window without a message loop
  virtual void Run(TForm& form) = 0;     // the message loop, until the form closes
  virtual int MessageBox(TForm* owner, const std::string& text, const std::string& caption, TMsgDlgType type,
                         TMsgDlgButtons buttons, int defaultButton) = 0;
  virtual TFolderBrowseResult BrowseForFolder(const TFolderBrowseRequest& request) = 0;
  virtual void FormClosed(TForm& form) = 0;
  [[noreturn]] virtual void Terminate(int exitCode) = 0;
};

// Runs an event handler the way the message loop does: errors go to the standard error
// box (the silent abort to nowhere); the end of the process goes on.
void Dispatch(const std::function<void()>& handler);

// The real windows of this platform; null where there are none (POSIX).
std::unique_ptr<TBackend> CreateNativeBackend();

// Raised in headless mode where the real program would end the process.
class ETerminated : public Rtl::Exception {
public:
  explicit ETerminated(int code) : Rtl::Exception("terminated"), ExitCode(code) {}
  int ExitCode;
};

// Headless: what a test scripts the user to do.
class THeadlessScript {
public:
  // At the n-th processing of pending messages (1-based), run the action.
  void At(int processing, std::function<void()> action) { FActions.push_back({processing, std::move(action)}); }
  // Answers for the next message boxes, in order.
  void Answer(int result) { FAnswers.push_back(result); }
  // Answers for the next folder-browse dialogs: the folders the user selects in turn
  // (the last one is chosen when `choose` is true).
  void Browse(std::vector<std::string> selections, bool choose, bool hasPath = true) {
    FBrowses.push_back({std::move(selections), choose, hasPath});
  }

  int Processings = 0;
  std::vector<TShownMessage> Shown;
  std::vector<TFolderBrowseRequest> BrowseRequests;
  std::vector<std::vector<bool>> BrowseButtonStates;  // OK enabled, per selection

private:
  friend class THeadlessBackend;
  struct TAction {
    int At;
    std::function<void()> Run;
  };
  struct TBrowse {
    std::vector<std::string> Selections;
    bool Choose, HasPath;
  };
  std::vector<TAction> FActions;
  std::deque<int> FAnswers;
  std::deque<TBrowse> FBrowses;
};

class TApplication {
public:
  // Headless unless a backend is given.
  static TApplication& Instance();
  void SetBackend(std::unique_ptr<TBackend> backend);
  bool Headless() const { return FHeadless; }
  THeadlessScript& Script() { return FScript; }
  void ResetScript() { FScript = THeadlessScript(); }

  void Attach(TForm& form);
  void ProcessMessages();
  void Show(TForm& form);
  void Run(TForm& form);
  int MessageBox(TForm* owner, const std::string& text, const std::string& caption, TMsgDlgType type,
                 TMsgDlgButtons buttons, int defaultButton = 0);
  TFolderBrowseResult BrowseForFolder(const TFolderBrowseRequest& request);
  // A plain message box with the application's title and an OK button.
  void ShowMessage(const std::string& text);
  // The standard error box for an exception that left an event handler.
  void ShowException(const std::exception& e);
  // Ends the process at once (headless: raises ETerminated).
  [[noreturn]] void Terminate(int exitCode);
  void FormClosed(TForm& form);

private:
  TApplication();
  std::unique_ptr<TBackend> FBackend;
  bool FHeadless = true;
  THeadlessScript FScript;
};

}  // namespace Platform::Controls
