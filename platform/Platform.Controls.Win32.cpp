/*
 * Implements the control layer's backend with Win32 windows. Attach creates a popup window for
 * each form, stores the TForm pointer in its user data, and builds a peer for each control. Trees,
 * rich edits, memos and progress bars get child windows, and their Update pushes the control's
 * state into them. Labels and images have no window and are drawn by the form's own
 * double-buffered WM_PAINT. FormProc routes mouse clicks to the painted controls, closes forms and
 * answers WM_COPYDATA questions about control state. BrowseForFolder wraps the shell folder dialog
 * with a callback that applies the request's options.
 */
#include "Platform.Controls.h"

#include "Platform.Windows.h"

#include <cstring>

#include <algorithm>
using std::max;
using std::min;

#include <commctrl.h>
#include <windowsx.h>
#include <objidl.h>
#include <propidl.h>
#include <gdiplus.h>
#include <objbase.h>
#include <richedit.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <utility>

// The control layer names its operation MessageBox; the API is called by its wide name.
#undef MessageBox

#include <map>

namespace Platform::Controls {

namespace {

using Win32::Narrow;
using Win32::Wide;

// The constructor registers this window class, every form uses it, and FormProc handles all of its
// messages.
constexpr wchar_t kFormClass[] = L"TfrmEasySetup";
// A WM_COPYDATA block whose dwData equals this tag is answered; any other block goes to
// DefWindowProcW.
constexpr ULONG_PTR kQueryTag = 0x5A515259;   // 'ZQRY': a question of the GUI driver
constexpr ULONG_PTR kAnswerTag = 0x5A414E53;  // 'ZANS': the answer sent back

// clWindowText becomes the current system window-text colour; any other value is used as a
// COLORREF as it stands.
COLORREF Resolve(TColor c) { return c == clWindowText ? GetSysColor(COLOR_WINDOWTEXT) : static_cast<COLORREF>(c); }

// Both fonts are created on the first call and shared by every control for the rest of the
// process. A height of -11 asks for an 11-pixel character height in Tahoma with the Cyrillic
// character set.
HFONT Font(bool bold) {
  static HFONT normal = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
  static HFONT heavy = CreateFontW(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
  return bold ? heavy : normal;
}

// Pictures decoded once by GDI+, by their bytes.
HBITMAP Decode(const TPicture& picture) {
  // The cache is keyed by the picture's full byte string, so equal bytes share one bitmap. A
  // failed decode is stored as nullptr and returned on later calls without another attempt.
  static std::map<std::string, HBITMAP> cache;
  // GDI+ is started once, on the first call, before any bitmap is created.
  static ULONG_PTR token = [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR t = 0;
    Gdiplus::GdiplusStartup(&t, &input, nullptr);
    return t;
  }();
  (void)token;
  if (picture.Empty()) return nullptr;
  auto found = cache.find(picture.Bytes);
  if (found != cache.end()) return found->second;
  HBITMAP result = nullptr;
  // The bytes are wrapped in a memory stream so GDI+ can read any format it knows straight from
  // memory.
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(picture.Bytes.data()),
                                      static_cast<UINT>(picture.Bytes.size()));
  if (stream) {
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &bitmap) == Gdiplus::Ok) {
      Gdiplus::DllExports::GdipCreateHBITMAPFromBitmap(bitmap, &result, 0xFF000000);
      Gdiplus::DllExports::GdipDisposeImage(bitmap);
    }
    stream->Release();
  }
  cache[picture.Bytes] = result;
  return result;
}

// Edit controls break lines at CRLF, which goes between lines and not after the last one, so
// {"a","b"} becomes "a\r\nb".
std::wstring JoinLines(const std::vector<std::string>& lines) {
  std::wstring text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += L"\r\n";
    text += Wide(lines[i]);
  }
  return text;
}

// Attach stores the TForm pointer and WM_NCDESTROY resets it to zero, so this returns null before
// attachment and after destruction.
TForm* FormOf(HWND hwnd) { return reinterpret_cast<TForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }
HWND Hwnd(TForm& form) { return reinterpret_cast<HWND>(form.Handle()); }

// Graphic controls: the form paints them; a change repaints the form.
class TGraphicPeer final : public TControlPeer {
public:
  explicit TGraphicPeer(TControl& control) : FControl(control) {}
  // A graphic control has no window, so a change invalidates the whole owner form without erasing,
  // and the next WM_PAINT redraws every graphic control.
  void Update() override {
    if (auto* label = dynamic_cast<TLabel*>(&FControl)) Measure(*label);
    InvalidateRect(Hwnd(FControl.Owner()), nullptr, FALSE);
  }
  // Labels without a width take the size of their text.
  static void Measure(TLabel& label) {
    if (!label.AutoSize) return;
    // The text is measured on the screen DC with the same font Paint selects. DT_CALCRECT only
    // computes the single-line extent without drawing, and that extent becomes the label's size.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font(label.Font().Bold));
    RECT r{0, 0, 0, 0};
    std::wstring text = Wide(label.Caption());
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    label.SetSize(r.right - r.left, r.bottom - r.top);
  }

private:
  TControl& FControl;
};

// Window controls: a child window that follows the control's state.
class TWindowPeer : public TControlPeer {
public:
  TWindowPeer(TControl& control, HWND hwnd) : FControl(control), FHwnd(hwnd) {
    // Every window peer gets the shared normal font and stores its control's pointer in the
    // child's user data.
    SendMessageW(FHwnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font(false)), FALSE);
    SetWindowLongPtrW(FHwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&control));
  }
  void Update() override {
    // SW_SHOWNA shows the child without activating it, so an update never takes focus away.
    ShowWindow(FHwnd, FControl.Visible() ? SW_SHOWNA : SW_HIDE);
    Sync();
  }
  // Runs after the visibility step on each Update; subclasses push their control's content here.
  virtual void Sync() {}
  HWND Handle() const { return FHwnd; }

protected:
  TControl& FControl;
  HWND FHwnd;
};

class TMemoPeer final : public TWindowPeer {
public:
  using TWindowPeer::TWindowPeer;
  void Sync() override {
    auto& memo = static_cast<TMemo&>(FControl);
    std::wstring text = JoinLines(memo.Lines());
    // FShown holds the last text sent. The window text is replaced only when the joined lines
    // differ, so repeated updates with the same lines leave the caret and scroll position alone.
    if (text != FShown) SetWindowTextW(FHwnd, text.c_str());
    FShown = text;
  }

private:
  std::wstring FShown;
};

class TRichEditPeer final : public TWindowPeer {
public:
  using TWindowPeer::TWindowPeer;
  void Sync() override {
    auto& edit = static_cast<TRichEdit&>(FControl);
    const auto& lines = edit.Lines();
    // FCount is how many of Lines() the control already holds. A shorter list means lines were
    // removed, so the control is cleared and every line is added again from the first.
    if (lines.size() < FCount) {
      SetWindowTextW(FHwnd, L"");
      FCount = 0;
    }
    // The new lines go in with one replacement, however many there are.
    std::wstring added;
    for (; FCount < lines.size(); ++FCount) added += (FCount ? L"\r\n" : L"") + Wide(lines[FCount]);
    if (!added.empty()) {
      // A start and end of -1 collapse the selection at the end of the text, so EM_REPLACESEL
      // appends.
      SendMessageW(FHwnd, EM_SETSEL, static_cast<WPARAM>(-1), -1);
      SendMessageW(FHwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    }
    // The caret goes to the start of the last line, so that the view shows the beginnings
    // of the lines rather than following the end of the longest one.
    auto last = SendMessageW(FHwnd, EM_LINEINDEX, SendMessageW(FHwnd, EM_GETLINECOUNT, 0, 0) - 1, 0);
    SendMessageW(FHwnd, EM_SETSEL, last, last);
    // Scrolling to the bottom brings the last line into view; the horizontal position is then
    // forced back to 0 so that line starts stay visible.
    SendMessageW(FHwnd, WM_VSCROLL, SB_BOTTOM, 0);
    POINT scroll{};
    SendMessageW(FHwnd, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    scroll.x = 0;
    SendMessageW(FHwnd, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
  }

private:
  std::size_t FCount = 0;
};

class TProgressPeer final : public TWindowPeer {
public:
  using TWindowPeer::TWindowPeer;
  void Sync() override {
    auto& bar = static_cast<TProgressBar&>(FControl);
    // The range is sent before the position on every sync, so a new position is not clamped to an
    // older range; PBM_SETRANGE32 takes the low bound in wParam and the high one in lParam.
    SendMessageW(FHwnd, PBM_SETRANGE32, bar.Min(), bar.Max());
    SendMessageW(FHwnd, PBM_SETPOS, bar.Position(), 0);
  }
};

class TTreePeer final : public TWindowPeer {
public:
  TTreePeer(TTreeView& tree, HWND hwnd) : TWindowPeer(tree, hwnd), FTree(tree) {
    // From here on TreeProc receives the tree's messages. It finds this peer through the window
    // property and forwards whatever it does not handle to FOldProc.
    FOldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(FHwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TTreePeer::TreeProc)));
    SetPropW(FHwnd, L"ZemblPeer", this);
  }
  void Sync() override {
    // Indent is sent on every sync, but the image list only when it differs from the last value
    // sent. FImageList starts at 0, so an image list of 0 is never sent.
    SendMessageW(FHwnd, TVM_SETINDENT, FTree.Indent, 0);
    if (FTree.ImageList != FImageList) {
      FImageList = FTree.ImageList;
      SendMessageW(FHwnd, TVM_SETIMAGELIST, TVSIL_NORMAL, FImageList);
    }
    LONG_PTR style = GetWindowLongPtrW(FHwnd, GWL_STYLE);
    // Only the TVS_CHECKBOXES bit changes, and the style is written back only when that bit
    // differs.
    LONG_PTR wanted = FTree.CheckBoxStyle() ? (style | TVS_CHECKBOXES) : (style & ~LONG_PTR(TVS_CHECKBOXES));
    if (wanted != style) {
      SetWindowLongPtrW(FHwnd, GWL_STYLE, wanted);
      // Nodes that were there before the style came keep state image 0 (no box) in the
      // control; every node shows a box, unchecked unless the program checked it.
      if (FTree.CheckBoxStyle())
        for (TTreeNode* node : FTree.Items()) SetStateImage(node->PeerItem, BoxOf(*node));
      InvalidateRect(FHwnd, nullptr, TRUE);
    }
  }
  void NodeAdded(TTreeNode& node, bool first) override {
    std::wstring text = Wide(node.Text());
    TVINSERTSTRUCTW insert{};
    // The parent's PeerItem must already exist, so a parent is added before its children. A node
    // with no parent goes at the root, and first places it ahead of its siblings.
    insert.hParent = node.Parent() ? static_cast<HTREEITEM>(node.Parent()->PeerItem) : TVI_ROOT;
    insert.hInsertAfter = first ? TVI_FIRST : TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = text.data();
    insert.item.iImage = insert.item.iSelectedImage = node.ImageIndex();
    // lParam points back at the TTreeNode so TreeProc can map a clicked item to its node.
    insert.item.lParam = reinterpret_cast<LPARAM>(&node);
    if (FTree.CheckBoxStyle()) {
      insert.item.mask |= TVIF_STATE;
      insert.item.stateMask = TVIS_STATEIMAGEMASK;
      // The state image index goes into bits 12 to 15. Index 1 shows an unchecked box and 2 a
      // checked one, which is how Describe reads them.
      insert.item.state = INDEXTOSTATEIMAGEMASK(BoxOf(node));
    }
    // The returned HTREEITEM identifies the node in every later change, deletion and hit test.
    node.PeerItem = reinterpret_cast<void*>(SendMessageW(FHwnd, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    // The control does not expand a node without children: a parent the program expanded
    // before this child came opens now.
    if (node.Parent() && node.Parent()->Expanded())
      SendMessageW(FHwnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node.Parent()->PeerItem));
  }
  void NodeChanged(TTreeNode& node, TNodeChange change) override {
    auto item = static_cast<HTREEITEM>(node.PeerItem);
    switch (change) {
      case TNodeChange::Text: {
        std::wstring text = Wide(node.Text());
        TVITEMW tv{};
        tv.mask = TVIF_HANDLE | TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = text.data();
        SendMessageW(FHwnd, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        break;
      }
      case TNodeChange::Image: {
        TVITEMW tv{};
        tv.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        tv.hItem = item;
        tv.iImage = tv.iSelectedImage = node.ImageIndex();
        SendMessageW(FHwnd, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        break;
      }
      case TNodeChange::State:
        // The program's stored index is written unchanged, 0 included.
        SetStateImage(item, node.StoredStateIndex());
        break;
      case TNodeChange::Expanded:
        SendMessageW(FHwnd, TVM_EXPAND, node.Expanded() ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(item));
        break;
    }
  }
  void NodeMadeTop(TTreeNode& node) override {
    // TVGN_FIRSTVISIBLE scrolls the node to the top of the view without selecting it.
    SendMessageW(FHwnd, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(node.PeerItem));
  }
  void NodeDeleting(TTreeNode& node) override {
    SendMessageW(FHwnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node.PeerItem));
  }
  int NodeStateIndex(const TTreeNode& node) const override {
    // Returns -1 for a node with no item in the control. Otherwise it returns the state image
    // index from bits 12 to 15, so state 0x2000 gives 2 (checked).
    if (!node.PeerItem) return -1;
    auto state = SendMessageW(FHwnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(node.PeerItem), TVIS_STATEIMAGEMASK);
    return static_cast<int>((state & TVIS_STATEIMAGEMASK) >> 12);
  }
  // Where a node's check box is, for the GUI driver: a point the control hit-tests as it.
  bool StateIconPoint(int index, POINT& point) const {
    // index is a position in FTree.Items(), the same numbering that Expanded and Describe use.
    std::vector<TTreeNode*> nodes = FTree.Items();
    if (index < 0 || index >= static_cast<int>(nodes.size())) return false;
    RECT r{};
    // The message takes the item's handle in the rectangle's first bytes.
    const auto item = static_cast<HTREEITEM>(nodes[static_cast<std::size_t>(index)]->PeerItem);
    std::memcpy(&r, &item, sizeof item);
    // With wParam TRUE the rectangle covers only the item's text, so its left edge lies just right
    // of the icons.
    if (!SendMessageW(FHwnd, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r))) return false;
    // The scan moves one pixel left at a time along the item's middle row until the control
    // reports the state icon. Without check boxes it reaches x = 0 and fails.
    for (int x = r.left; x >= 0; --x) {
      TVHITTESTINFO hit{};
      hit.pt = {x, (r.top + r.bottom) / 2};
      SendMessageW(FHwnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      if (hit.flags & TVHT_ONITEMSTATEICON) {
        point = hit.pt;
        return true;
      }
    }
    return false;
  }
  // Whether the control shows the node expanded; `expand` first expands it as a user would.
  std::string Expanded(int index, bool expand) const {
    std::vector<TTreeNode*> nodes = FTree.Items();
    // An index outside the items is answered "?".
    if (index < 0 || index >= static_cast<int>(nodes.size())) return "?";
    auto item = reinterpret_cast<LPARAM>(nodes[static_cast<std::size_t>(index)]->PeerItem);
    if (expand) SendMessageW(FHwnd, TVM_EXPAND, TVE_EXPAND, item);
    auto state = SendMessageW(FHwnd, TVM_GETITEMSTATE, static_cast<WPARAM>(item), TVIS_EXPANDED);
    return (state & TVIS_EXPANDED) ? "1" : "0";
  }
  std::string Describe() const {
    std::vector<TTreeNode*> nodes = FTree.Items();
    std::string text;
    for (TTreeNode* n : nodes) {
      int depth = 0;
      // Each ancestor adds two spaces of indent, so a checked child of a root node reads "  [x]
      // text".
      for (TTreeNode* p = n->Parent(); p; p = p->Parent()) ++depth;
      // What the control shows: "[x]" checked, "[ ]" unchecked, "(-)" no box at all.
      int state = NodeStateIndex(*n);
      text += std::string(static_cast<std::size_t>(depth) * 2, ' ') +
              (state == 2 ? "[x] " : state == 1 ? "[ ] " : "(-) ") + n->Text() + "\n";
    }
    return text;
  }

private:
  // The box a node gets when the control shows check boxes: the state the program set, else unchecked.
  static int BoxOf(const TTreeNode& node) { return node.StoredStateIndex() ? node.StoredStateIndex() : 1; }
  // Only the item's state image bits are written; text, image and the other state bits stay as
  // they are.
  void SetStateImage(void* item, int index) const {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_STATE;
    tv.hItem = static_cast<HTREEITEM>(item);
    tv.stateMask = TVIS_STATEIMAGEMASK;
    tv.state = INDEXTOSTATEIMAGEMASK(index);
    SendMessageW(FHwnd, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  }
  static LRESULT CALLBACK TreeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = static_cast<TTreePeer*>(GetPropW(hwnd, L"ZemblPeer"));
    // Only left presses and double clicks are offered to the tree; every other message goes
    // straight to the original procedure.
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
      TVHITTESTINFO hit{};
      hit.pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      SendMessageW(hwnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      TTreeNode* node = nullptr;
      if (hit.hItem) {
        TVITEMW item{};
        item.mask = TVIF_HANDLE | TVIF_PARAM;
        item.hItem = hit.hItem;
        SendMessageW(hwnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        node = reinterpret_cast<TTreeNode*>(item.lParam);
      }
      // The first matching flag decides the area. A click on no item leaves node null and usually
      // gives Nowhere.
      THitArea area = (hit.flags & TVHT_ONITEMSTATEICON) ? THitArea::StateIcon
                      : (hit.flags & TVHT_ONITEMLABEL)   ? THitArea::Text
                      : (hit.flags & TVHT_ONITEMICON)    ? THitArea::Icon
                      : (hit.flags & TVHT_ONITEMBUTTON)  ? THitArea::Button
                                                         : THitArea::Nowhere;
      bool handled = false;
      Dispatch([&] { handled = self->FTree.HandleLeftButtonDown(node, area); });
      // A click the tree handled is swallowed, so the control does not also select, expand or
      // toggle the node by itself.
      if (handled) return 0;
    }
    return CallWindowProcW(self->FOldProc, hwnd, msg, wp, lp);
  }

  TTreeView& FTree;
  WNDPROC FOldProc = nullptr;
  intptr_t FImageList = 0;
};

class TWin32Backend final : public TBackend {
public:
  TWin32Backend() {
    // InitCommonControlsEx registers the tree view and progress classes, and riched20.dll
    // registers RichEdit20W. All three must exist before CreatePeer creates windows of those
    // classes.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    LoadLibraryW(L"riched20.dll");
    WNDCLASSEXW wc{sizeof wc};
    // Without CS_DBLCLKS the form would get no WM_LBUTTONDBLCLK, which FormProc turns into
    // DblClick.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &TWin32Backend::FormProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The window icon is resource 1 of the executable.
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    wc.lpszClassName = kFormClass;
    RegisterClassExW(&wc);
  }

  void Attach(TForm& form) override {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_COMPOSITED;
    RECT r{0, 0, form.ClientWidth(), form.ClientHeight()};
    // The form's size is its client area, so the window rectangle is grown by the caption and
    // frame that these styles add.
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    int w = r.right - r.left, h = r.bottom - r.top;
    // The window is centred on the primary screen: a 500-pixel-wide window on a 1920-pixel screen
    // starts at x = 710.
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    HWND hwnd = CreateWindowExW(exStyle, kFormClass, Wide(form.Caption()).c_str(), style, x, y, w, h, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    // Messages sent during CreateWindowExW find no form and get default handling; from here on
    // FormProc serves this form.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&form));
    form.SetHandle(reinterpret_cast<intptr_t>(hwnd));
    // Peers are created in the order of Controls(), which also sets their stacking order.
    for (TControl* c : form.Controls()) CreatePeer(*c, hwnd);
  }

  void ProcessMessages() override {
    MSG msg;
    // Drains the pending messages without waiting for new ones.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // A WM_QUIT removed here is posted again, so the GetMessageW loop in Run still sees it and
        // ends.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  void Show(TForm& form) override {
    ShowWindow(Hwnd(form), SW_SHOW);
    UpdateWindow(Hwnd(form));
  }

  void Run(TForm& form) override {
    HWND hwnd = Hwnd(form);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    MSG msg;
    // The loop ends when the form reports it is closed, or when GetMessageW returns 0 for WM_QUIT
    // (posted by FormClosed) or -1.
    while (!form.Closed() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  int MessageBox(TForm* owner, const std::string& text, const std::string& caption, TMsgDlgType type,
                 TMsgDlgButtons buttons, int defaultButton) override {
    // Only YesNo gets its own mapping; any other button set shows a single OK button.
    UINT flags = buttons == TMsgDlgButtons::YesNo ? MB_YESNO : MB_OK;
    switch (type) {
      case TMsgDlgType::mtWarning: flags |= MB_ICONWARNING; break;
      case TMsgDlgType::mtError: flags |= MB_ICONERROR; break;
      case TMsgDlgType::mtInformation: flags |= MB_ICONINFORMATION; break;
      case TMsgDlgType::mtConfirmation: flags |= MB_ICONQUESTION; break;
      case TMsgDlgType::mtCustom: break;
    }
    // With mrNo as the default, the second button, No, becomes the default.
    if (buttons == TMsgDlgButtons::YesNo && defaultButton == mrNo) flags |= MB_DEFBUTTON2;
    HWND parent = owner ? Hwnd(*owner) : nullptr;
    // With no owner, MB_TASKMODAL still disables the thread's top-level windows while the box is
    // open.
    return MessageBoxW(parent, Wide(text).c_str(), Wide(caption).c_str(), flags | MB_TASKMODAL);
  }

  TFolderBrowseResult BrowseForFolder(const TFolderBrowseRequest& request) override;

  void FormClosed(TForm& form) override {
    // Destroying the window clears its form pointer through WM_NCDESTROY, and the quit message
    // ends the loop in Run.
    DestroyWindow(Hwnd(form));
    PostQuitMessage(0);
  }

  [[noreturn]] void Terminate(int exitCode) override { ExitProcess(static_cast<UINT>(exitCode)); }

private:
  static void CreatePeer(TControl& c, HWND form) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    const TRect& b = c.Bounds();
    // Each child takes the control's bounds in form client coordinates and starts with empty text,
    // which Sync fills in.
    auto child = [&](const wchar_t* cls, DWORD style, DWORD ex = 0) {
      return CreateWindowExW(ex, cls, L"", WS_CHILD | WS_CLIPSIBLINGS | style, b.Left, b.Top, b.Width, b.Height, form,
                             nullptr, inst, nullptr);
    };
    std::unique_ptr<TControlPeer> peer;
    // The first type that matches picks the peer; any other control, such as a label or image,
    // gets a graphic peer drawn by the form.
    if (auto* tree = dynamic_cast<TTreeView*>(&c)) {
      peer = std::make_unique<TTreePeer>(
          *tree, child(WC_TREEVIEWW, WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                       WS_EX_CLIENTEDGE));
    } else if (dynamic_cast<TRichEdit*>(&c)) {
      HWND h = child(L"RichEdit20W", WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                     WS_EX_CLIENTEDGE);
      peer = std::make_unique<TRichEditPeer>(c, h);
    } else if (dynamic_cast<TMemo*>(&c)) {
      peer = std::make_unique<TMemoPeer>(c, child(L"EDIT", ES_MULTILINE | ES_READONLY | WS_VSCROLL, WS_EX_CLIENTEDGE));
    } else if (dynamic_cast<TProgressBar*>(&c)) {
      peer = std::make_unique<TProgressPeer>(c, child(PROGRESS_CLASSW, 0));
    } else {
      peer = std::make_unique<TGraphicPeer>(c);
    }
    // Later controls lie above earlier ones, as in the form's stored layout.
    if (auto* window = dynamic_cast<TWindowPeer*>(peer.get()))
      SetWindowPos(window->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The control takes ownership of the peer. The first Update sets visibility and content, or
    // measures and repaints for a graphic peer.
    c.SetPeer(std::move(peer));
    c.Peer()->Update();
  }

  static void Paint(TForm& form, HDC target) {
    RECT client{0, 0, form.ClientWidth(), form.ClientHeight()};
    // The whole client area is drawn into an off-screen bitmap and copied out in one BitBlt; with
    // WM_ERASEBKGND returning 1, the form never shows a half-drawn frame.
    HDC dc = CreateCompatibleDC(target);
    HBITMAP buffer = CreateCompatibleBitmap(target, client.right, client.bottom);
    HGDIOBJ oldBuffer = SelectObject(dc, buffer);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    for (TControl* c : form.Controls()) {
      // Windowed controls draw themselves, and hidden controls are skipped.
      if (c->IsWindowed() || !c->Visible()) continue;
      const TRect& b = c->Bounds();
      if (auto* image = dynamic_cast<TImage*>(c)) {
        if (HBITMAP bmp = Decode(image->Picture())) {
          HDC src = CreateCompatibleDC(dc);
          HGDIOBJ old = SelectObject(src, bmp);
          // The picture is copied from its top-left corner at the control's size with no scaling,
          // so a larger picture is cropped.
          BitBlt(dc, b.Left, b.Top, b.Width, b.Height, src, 0, 0, SRCCOPY);
          SelectObject(src, old);
          DeleteDC(src);
        }
      } else if (auto* label = dynamic_cast<TLabel*>(c)) {
        HGDIOBJ oldFont = SelectObject(dc, Font(label->Font().Bold));
        SetTextColor(dc, Resolve(label->Font().Color));
        std::wstring text = Wide(label->Caption());
        RECT r{b.Left, b.Top, b.Left + b.Width, b.Top + b.Height};
        // With PathEllipsis, a path too long for the bounds is shortened in the middle; otherwise
        // the text may run past the bounds unclipped.
        UINT flags = DT_SINGLELINE | DT_NOPREFIX | (label->PathEllipsis ? DT_PATH_ELLIPSIS : DT_NOCLIP);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
        SelectObject(dc, oldFont);
      }
    }
    BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBuffer);
    DeleteObject(buffer);
    DeleteDC(dc);
  }

  // The GUI driver's questions: the text of a control, or where a tree node's check box is.
  static std::string Answer(TForm& form, const std::string& question) {
    // A question is "what:name" or "what:name:index". For example, "checkbox:tvShortCuts:3" gives
    // what "checkbox", name "tvShortCuts:3", control "tvShortCuts" and index 3.
    auto colon = question.find(':');
    std::string what = question.substr(0, colon), name = colon == std::string::npos ? "" : question.substr(colon + 1);
    // "controls" needs no name. It lists every control with its visibility and, for a label, its
    // caption.
    if (what == "controls") {
      std::string all;
      for (TControl* c : form.Controls()) {
        all += c->Name() + (c->Visible() ? " visible" : " hidden");
        if (auto* l = dynamic_cast<TLabel*>(c)) all += " \"" + l->Caption() + "\"";
        all += "\n";
      }
      return all;
    }
    TControl* c = form.FindControl(name.substr(0, name.find(':')));
    // An unknown control name is answered "?".
    if (!c) return "?";
    if (what == "text") {
      if (auto* l = dynamic_cast<TLabel*>(c)) return l->Caption();
      if (auto* m = dynamic_cast<TMemo*>(c)) {
        std::string t;
        for (const auto& line : m->Lines()) t += line + "\n";
        return t;
      }
      if (auto* e = dynamic_cast<TRichEdit*>(c)) {
        std::string t;
        for (const auto& line : e->Lines()) t += line + "\n";
        return t;
      }
      // Any other control has text only when its peer is a tree, and the answer is what the tree
      // control displays.
      if (auto* peer = dynamic_cast<TTreePeer*>(c->Peer())) return peer->Describe();
      return "";
    }
    if (what == "visible") return c->Visible() ? "1" : "0";
    if (what == "color") {
      auto* l = dynamic_cast<TLabel*>(c);
      char b[16];
      // A COLORREF is laid out as 0x00BBGGRR, so a pure red label reads "0000FF"; a control that
      // is not a label reads "000000".
      std::snprintf(b, sizeof b, "%06X", l ? static_cast<unsigned>(Resolve(l->Font().Color)) : 0u);
      return b;
    }
    if (what == "expanded" || what == "expand") {  // expanded:tvShortCuts:<index> -> "1" or "0"
      auto* peer = dynamic_cast<TTreePeer*>(c->Peer());
      return peer ? peer->Expanded(std::stoi(name.substr(name.find(':') + 1)), what == "expand") : "?";
    }
    if (what == "checkbox") {  // checkbox:tvShortCuts:<index> -> "x y" in form client coordinates
      auto* peer = dynamic_cast<TTreePeer*>(c->Peer());
      POINT p{};
      if (!peer || !peer->StateIconPoint(std::stoi(name.substr(name.find(':') + 1)), p)) return "?";
      // The point is converted from tree coordinates to form client coordinates.
      MapWindowPoints(peer->Handle(), Hwnd(form), &p, 1);
      return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    if (what == "bounds") {
      const TRect& b = c->Bounds();
      return std::to_string(b.Left) + " " + std::to_string(b.Top) + " " + std::to_string(b.Width) + " " +
             std::to_string(b.Height);
    }
    return "?";
  }

  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    TForm* form = FormOf(hwnd);
    if (!form) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
      case WM_ERASEBKGND:
        // Nonzero reports the background as erased; Paint covers the whole client area itself.
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(*form, dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLOREDIT:
        // Read-only edit controls ask with WM_CTLCOLORSTATIC, so both messages give a white
        // background colour and brush.
        SetBkColor(reinterpret_cast<HDC>(wp), RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_LBUTTONUP:
      case WM_RBUTTONUP: {
        int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
        TMouseButton button = (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP) ? TMouseButton::mbRight : TMouseButton::mbLeft;
        // Shared by all forms, this holds the control under a left press until the release, so
        // Click fires only when the release lands on the same control. A right press clears it.
        static TControl* pressed = nullptr;
        // Only graphic controls are hit-tested here; window controls receive mouse input in their
        // own windows.
        TControl* hit = form->GraphicControlAt(x, y);
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
          // Capture keeps the release coming to the form even when the pointer has left it.
          SetCapture(hwnd);
          pressed = msg == WM_LBUTTONDOWN ? hit : nullptr;
          if (hit) hit->MouseDown(button, x, y);
        } else if (msg == WM_LBUTTONDBLCLK) {
          pressed = nullptr;  // the second release of a double click is no click
          if (hit) {
            hit->DblClick();
            // A handler may have closed the form. WM_NCDESTROY then cleared the pointer, and the
            // follow-up event is skipped.
            if (FormOf(hwnd)) hit->MouseDown(button, x, y);
          }
        } else {
          ReleaseCapture();
          // A left release targets the pressed control, which is read and cleared in one step; a
          // right release targets the control under the pointer.
          TControl* target = msg == WM_LBUTTONUP ? std::exchange(pressed, nullptr) : hit;
          // If the press was on A and the release over B, the target is A and the hit is B, so no
          // Click fires but A still gets MouseUp.
          if (target && target == hit && msg == WM_LBUTTONUP) target->Click();
          if (target && FormOf(hwnd)) target->MouseUp(button, x, y);
        }
        return 0;
      }
      case WM_CLOSE:
        // The close button only asks the form to close; FormClosed destroys the window.
        form->Close();
        return 0;
      case WM_COPYDATA: {
        auto* data = reinterpret_cast<COPYDATASTRUCT*>(lp);
        if (data->dwData != kQueryTag) break;
        std::string question(static_cast<const char*>(data->lpData), data->cbData);
        std::string answer = Answer(*form, question);
        COPYDATASTRUCT reply{kAnswerTag, static_cast<DWORD>(answer.size()), answer.data()};
        // wp holds the asker's window. The reply is sent synchronously, so answer's buffer stays
        // valid for the whole exchange, and returning 1 reports the query handled.
        SendMessageW(reinterpret_cast<HWND>(wp), WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd),
                     reinterpret_cast<LPARAM>(&reply));
        return 1;
      }
      case WM_NCDESTROY:
        // Clears the form pointer, so any message after destruction gets default handling instead
        // of reaching the TForm.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
};

// The folder-browse dialog ------------------------------------------------------------

struct TBrowseState {
  // Points to the caller's request, which lives for the whole SHBrowseForFolderW call; OldProc is
  // the dialog's procedure from before CentreProc replaced it.
  const TFolderBrowseRequest* Request;
  WNDPROC OldProc = nullptr;
};

std::string PathOf(LPCITEMIDLIST item) {
  wchar_t buffer[MAX_PATH] = {};
  // Returns an empty string for a null item or one with no file-system path, such as a virtual
  // shell folder.
  return item && SHGetPathFromIDListW(item, buffer) ? Narrow(buffer) : std::string();
}

LRESULT CALLBACK CentreProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* state = static_cast<TBrowseState*>(GetPropW(hwnd, L"ZemblBrowse"));
  // Each time the dialog is about to be shown it is centred on the screen at its own size; every
  // message then goes on to the original procedure.
  if (msg == WM_SHOWWINDOW && wp) {
    RECT r;
    GetWindowRect(hwnd, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(hwnd, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
  }
  return CallWindowProcW(state->OldProc, hwnd, msg, wp, lp);
}

int CALLBACK BrowseCallback(HWND hwnd, UINT msg, LPARAM lp, LPARAM data) {
  auto* state = reinterpret_cast<TBrowseState*>(data);
  const TFolderBrowseRequest& req = *state->Request;
  auto enable = [&](const std::string& path) {
    // Without a ChangeFolder callback the OK button stays enabled.
    bool on = req.ChangeFolder ? req.ChangeFolder(path) : true;
    SendMessageW(hwnd, BFFM_ENABLEOK, 0, on);
  };
  if (msg == BFFM_INITIALIZED) {
    if (!req.Title.empty()) SetWindowTextW(hwnd, Wide(req.Title).c_str());
    if (!req.StatusText.empty())
      SendMessageW(hwnd, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(Wide(req.StatusText).c_str()));
    std::wstring start = Wide(req.StartDir);
    // TRUE marks lParam as a path string rather than an item list.
    SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start.c_str()));
    enable(req.StartDir);
    if (req.EditReadOnly)
      if (HWND edit = FindWindowExW(hwnd, nullptr, L"Edit", nullptr)) EnableWindow(edit, FALSE);
    if (req.ShowScreenCenter) {
      SetPropW(hwnd, L"ZemblBrowse", state);
      // CentreProc is installed only after the property is set, so it finds its state from the
      // first message on.
      state->OldProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CentreProc)));
    }
  } else if (msg == BFFM_SELCHANGED) {
    std::string path = PathOf(reinterpret_cast<LPCITEMIDLIST>(lp));
    // ChangeFolder sees the path with a trailing backslash: "C:\Temp" becomes "C:\Temp\", "C:\"
    // stays as it is, and an item with no path gives an empty string.
    std::string withDelimiter = path.empty() || path.back() == '\\' ? path : path + "\\";
    enable(withDelimiter);
    // The status line shows the path without the added backslash.
    SendMessageW(hwnd, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(Wide(path).c_str()));
  } else if (msg == BFFM_VALIDATEFAILEDW) {
    SendMessageW(hwnd, BFFM_ENABLEOK, 0, FALSE);
    SendMessageW(hwnd, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(L"The name entered was not valid."));
    return 1;  // keep the dialog open so the user can correct the name
  }
  return 0;
}

TFolderBrowseResult TWin32Backend::BrowseForFolder(const TFolderBrowseRequest& request) {
  TFolderBrowseResult result;
  IMalloc* malloc = nullptr;
  // The shell allocator frees both item lists that this function receives.
  if (FAILED(SHGetMalloc(&malloc))) throw Rtl::Exception("CoGetMalloc failed.");
  // COM is initialised apartment-threaded for the dialog and uninitialised before returning.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  LPITEMIDLIST root = nullptr;
  // An empty or unparsable RootDir leaves root null, so the dialog starts at the desktop.
  if (!request.RootDir.empty()) {
    IShellFolder* desktop = nullptr;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop))) {
      std::wstring dir = Wide(request.RootDir);
      desktop->ParseDisplayName(nullptr, nullptr, dir.data(), nullptr, &root, nullptr);
      desktop->Release();
    }
  }
  TBrowseState state{&request};
  std::wstring status = Wide(request.StatusText);
  BROWSEINFOW info{};
  info.hwndOwner = reinterpret_cast<HWND>(request.OwnerHandle);
  info.pidlRoot = root;
  // The status text is shown as the instruction text above the tree; the callback sets the window
  // caption from Title.
  info.lpszTitle = status.c_str();
  info.ulFlags = request.Flags;
  info.lpfn = &BrowseCallback;
  // state lives in this frame, which outlasts the modal SHBrowseForFolderW call that uses it.
  info.lParam = reinterpret_cast<LPARAM>(&state);
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  if (chosen) {
    result.Chosen = true;
    result.Path = PathOf(chosen);
    // Chosen is true whenever OK was pressed; HasPath is false when the chosen item has no
    // file-system path.
    result.HasPath = !result.Path.empty();
    malloc->Free(chosen);
  }
  if (root) malloc->Free(root);
  malloc->Release();
  CoUninitialize();
  return result;
}

}  // namespace

// Every program using this build gets real windows through the Win32 backend.
std::unique_ptr<TBackend> CreateNativeBackend() { return std::make_unique<TWin32Backend>(); }

}  // namespace Platform::Controls
