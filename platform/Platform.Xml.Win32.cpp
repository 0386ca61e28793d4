/*
 * Implements the XML document interface on the system's MSXML through COM. TMsxmlDocument holds an
 * IXMLDOMDocument2 set up for synchronous, non-validating parsing without external resources or
 * blank text; TMsxmlNode pairs an IXMLDOMNode with a shared pointer to its document. TComPtr,
 * TBstr and TVariant own reference counts and strings, and Check turns each failed HRESULT into an
 * EOleException carrying the system's text. Version and encoding live in the leading xml
 * processing instruction: readers parse it and writers rebuild it. SaveToBytes rewrites that
 * instruction, inserts indentation that it removes again after saving to a memory stream, and
 * returns the stream's bytes.
 */
#include "Platform.Xml.h"

#include "Platform.Windows.h"

#include <msxml2.h>
#include <objbase.h>
#include <oleauto.h>

#include <cctype>
#include <cstring>
#include <utility>

namespace Platform::Xml {

namespace {

// {88D96A05-F192-11D4-A65F-0040963251E5}, {F5078F32-C551-11D3-89B9-0000F81FE221}
const CLSID kDOMDocument60 = {0x88D96A05, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
const CLSID kDOMDocument30 = {0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
const IID kIXMLDOMDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// A counted COM reference.
template <class T>
class TComPtr {
public:
  TComPtr() = default;
  // A copy takes its own reference; the move steals it and leaves the source empty.
  TComPtr(const TComPtr& o) : FP(o.FP) {
    if (FP) FP->AddRef();
  }
  TComPtr(TComPtr&& o) noexcept : FP(std::exchange(o.FP, nullptr)) {}
  // The parameter is a copy or a move, so after the swap the old pointer is released when o goes
  // out of scope.
  TComPtr& operator=(TComPtr o) noexcept {
    std::swap(FP, o.FP);
    return *this;
  }
  ~TComPtr() {
    if (FP) FP->Release();
  }
  T* operator->() const { return FP; }
  T* Get() const { return FP; }
  // Releases what is held before handing out the slot, so a call that writes into it leaks
  // nothing.
  T** Out() {
    *this = TComPtr();
    return &FP;
  }
  explicit operator bool() const { return FP != nullptr; }
  template <class U>
  TComPtr<U> As(const IID& iid) const {
    TComPtr<U> r;
    if (FP) FP->QueryInterface(iid, reinterpret_cast<void**>(r.Out()));
    return r;
  }

private:
  T* FP = nullptr;
};

// An owned BSTR.
class TBstr {
public:
  TBstr() = default;
  explicit TBstr(std::string_view utf8) {
    std::wstring w = Win32::Wide(utf8);
    // The length is passed, so embedded null characters survive.
    FB = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
  }
  ~TBstr() { SysFreeString(FB); }
  TBstr(const TBstr&) = delete;
  TBstr& operator=(const TBstr&) = delete;
  BSTR Get() const { return FB; }
  BSTR* Out() {
    SysFreeString(FB);
    FB = nullptr;
    return &FB;
  }
  // SysStringLen is the length, so a BSTR holding null characters converts whole.
  std::string Utf8() const { return FB ? Win32::Narrow(std::wstring_view(FB, SysStringLen(FB))) : std::string(); }

private:
  BSTR FB = nullptr;
};

// VariantClear at the end frees a held BSTR or releases a held interface; callers that put an
// interface in must AddRef it first.
class TVariant {
public:
  TVariant() { VariantInit(&V); }
  ~TVariant() { VariantClear(&V); }
  TVariant(const TVariant&) = delete;
  TVariant& operator=(const TVariant&) = delete;
  static void Text(TVariant& v, std::string_view utf8) {
    // Frees whatever the variant held before it takes the new string.
    VariantClear(&v.V);
    std::wstring w = Win32::Wide(utf8);
    v.V.vt = VT_BSTR;
    v.V.bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
  }
  VARIANT V;
};

// The system's text for hr with its trailing line break removed; a code without text becomes "OLE
// error " and the code as an unsigned decimal.
std::string HResultText(HRESULT hr) {
  wchar_t* buffer = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = Win32::Narrow(buffer ? buffer : L"");
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "OLE error " + std::to_string(static_cast<uint32_t>(hr)) : text;
}

void Check(HRESULT hr) {
  if (FAILED(hr)) throw EOleException(hr, HResultText(hr));
}

// COM is set up once per thread and never undone; RPC_E_CHANGED_MODE means the thread already has
// COM in another mode and still counts as ready, while any other failure is tried again on the
// next call.
void EnsureCom() {
  thread_local bool initialised = false;
  if (!initialised) {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    initialised = SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
  }
}

class TMsxmlDocument;

class TMsxmlNode final : public TNodeImpl {
public:
  // FDoc keeps the owning document alive while this wrapper exists.
  TMsxmlNode(std::shared_ptr<TMsxmlDocument> doc, TComPtr<IXMLDOMNode> node)
      : FDoc(std::move(doc)), FNode(std::move(node)) {}
  IXMLDOMNode* Node() const { return FNode.Get(); }

  bool Same(const TNodeImpl& other) const override {
    auto* o = dynamic_cast<const TMsxmlNode*>(&other);
    if (!o) return false;
    // COM identity: compare the IUnknown of both.
    TComPtr<IUnknown> a = FNode.As<IUnknown>(IID_IUnknown), b = o->FNode.As<IUnknown>(IID_IUnknown);
    // Under COM rules, asking one object for IUnknown always gives the same pointer, so equal
    // pointers mean the same node.
    return a.Get() == b.Get();
  }
  TNodeType Type() const override {
    DOMNodeType t;
    Check(FNode->get_nodeType(&t));
    switch (t) {
      case NODE_ELEMENT: return TNodeType::Element;
      case NODE_ATTRIBUTE: return TNodeType::Attribute;
      case NODE_TEXT: return TNodeType::Text;
      case NODE_CDATA_SECTION: return TNodeType::CData;
      case NODE_PROCESSING_INSTRUCTION: return TNodeType::ProcessingInstruction;
      case NODE_COMMENT: return TNodeType::Comment;
      case NODE_DOCUMENT: return TNodeType::Document;
      default: return TNodeType::Other;
    }
  }
  std::string Name() const override {
    TBstr b;
    Check(FNode->get_nodeName(b.Out()));
    return b.Utf8();
  }
  std::string Text() const override {
    TBstr b;
    // For an element, get_text gives the text of the whole subtree.
    Check(FNode->get_text(b.Out()));
    return b.Utf8();
  }
  void SetText(std::string_view text) override { Check(FNode->put_text(TBstr(text).Get())); }
  std::optional<std::string> Attribute(std::string_view name) const override {
    auto element = Element();
    if (!element) return std::nullopt;
    TComPtr<IXMLDOMAttribute> attr;
    // getAttributeNode answers S_FALSE when the attribute is absent; that, and any node that is
    // not an element, give nullopt.
    if (element->getAttributeNode(TBstr(name).Get(), attr.Out()) != S_OK || !attr) return std::nullopt;
    TVariant v;
    Check(attr->get_value(&v.V));
    // A value of any other variant type reads as an empty string.
    if (v.V.vt != VT_BSTR) return std::string();
    return Win32::Narrow(std::wstring_view(v.V.bstrVal, SysStringLen(v.V.bstrVal)));
  }
  void SetAttribute(std::string_view name, std::string_view value) override {
    TVariant v;
    TVariant::Text(v, value);
    // Raises EInvalidOperation on a node that is not an element.
    Check(CheckedElement()->setAttribute(TBstr(name).Get(), v.V));
  }
  void RemoveAttribute(std::string_view name) override { Check(CheckedElement()->removeAttribute(TBstr(name).Get())); }
  std::vector<std::string> AttributeNames() const override {
    std::vector<std::string> names;
    TComPtr<IXMLDOMNamedNodeMap> map;
    // Nodes without attributes answer S_FALSE or an empty map, giving an empty list.
    if (FNode->get_attributes(map.Out()) != S_OK || !map) return names;
    long n = 0;
    Check(map->get_length(&n));
    for (long i = 0; i < n; ++i) {
      TComPtr<IXMLDOMNode> item;
      Check(map->get_item(i, item.Out()));
      TBstr b;
      Check(item->get_nodeName(b.Out()));
      names.push_back(b.Utf8());
    }
    return names;
  }
  std::vector<TNode> ChildNodes() const override;
  TNode AppendElement(std::string_view name) override;
  void RemoveChild(const TNode& child) override {
    auto* c = dynamic_cast<TMsxmlNode*>(child.Impl());
    if (!c) throw Rtl::EInvalidOperation("Not a node of this parser");
    TComPtr<IXMLDOMNode> removed;
    // A node that is not a child of this one makes removeChild fail, which Check raises.
    Check(FNode->removeChild(c->FNode.Get(), removed.Out()));
  }
  TNode SelectSingleNode(std::string_view xpath) const override;
  std::vector<TNode> SelectNodes(std::string_view xpath) const override;
  std::shared_ptr<TDocument> OwnerDocument() const override;

private:
  TComPtr<IXMLDOMElement> Element() const { return FNode.As<IXMLDOMElement>(IID_IXMLDOMElement); }
  TComPtr<IXMLDOMElement> CheckedElement() const {
    auto e = Element();
    if (!e) throw Rtl::EInvalidOperation("Not an XML element");
    return e;
  }

  std::shared_ptr<TMsxmlDocument> FDoc;
  TComPtr<IXMLDOMNode> FNode;
};

class TMsxmlDocument final : public TDocument {
public:
  TMsxmlDocument() {
    EnsureCom();
    // kDOMDocument60 is tried first and kDOMDocument30 only when that fails; Out empties FDoc
    // before each attempt.
    HRESULT hr = CoCreateInstance(kDOMDocument60, nullptr, CLSCTX_INPROC_SERVER, kIXMLDOMDocument2,
                                  reinterpret_cast<void**>(FDoc.Out()));
    if (FAILED(hr))
      hr = CoCreateInstance(kDOMDocument30, nullptr, CLSCTX_INPROC_SERVER, kIXMLDOMDocument2,
                            reinterpret_cast<void**>(FDoc.Out()));
    Check(hr);
    // With async off, load and loadXML return only after parsing has finished, so their success
    // flag can be read at once.
    Check(FDoc->put_async(VARIANT_FALSE));
    Check(FDoc->put_validateOnParse(VARIANT_FALSE));
    Check(FDoc->put_resolveExternals(VARIANT_FALSE));
    // Blank text is dropped on load, as the libxml2 options do.
    Check(FDoc->put_preserveWhiteSpace(VARIANT_FALSE));
    // Gives a new document an xml declaration with version 1.0.
    SetVersion("1.0");
  }

  IXMLDOMDocument2* Doc() const { return FDoc.Get(); }
  std::shared_ptr<TMsxmlDocument> Self() { return std::static_pointer_cast<TMsxmlDocument>(shared_from_this()); }
  TNode Wrap(TComPtr<IXMLDOMNode> node) {
    return node ? TNode(std::make_shared<TMsxmlNode>(Self(), std::move(node))) : TNode();
  }

  void LoadFromFile(const std::string& fileName) override {
    TVariant source;
    TVariant::Text(source, fileName);
    VARIANT_BOOL ok = VARIANT_FALSE;
    // A parse failure is not a failed HRESULT (it answers S_FALSE), so ok has to be checked
    // separately.
    Check(FDoc->load(source.V, &ok));
    if (ok != VARIANT_TRUE) RaiseParseError();
  }

  void LoadFromBytes(std::string_view bytes, std::string_view encoding) override {
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (!encoding.empty()) {
      // The caller names the encoding: decode here and hand the parser UTF-16.
      std::string text = Rtl::BytesToUtf8(bytes, CodePageOf(encoding));
      Check(FDoc->loadXML(TBstr(text).Get(), &ok));
    } else {
      TComPtr<IStream> stream;
      // A moveable block of size zero cannot be locked, so at least one byte is allocated and the
      // stream is cut to the true size below.
      HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
      if (!memory) Check(E_OUTOFMEMORY);
      std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
      GlobalUnlock(memory);
      // TRUE makes the stream free the memory when it is released.
      Check(CreateStreamOnHGlobal(memory, TRUE, stream.Out()));
      ULARGE_INTEGER size;
      size.QuadPart = bytes.size();
      stream->SetSize(size);
      TVariant source;
      source.V.vt = VT_UNKNOWN;
      source.V.punkVal = stream.Get();
      // The variant releases its interface when cleared and stream releases its own, so one extra
      // reference is needed.
      stream->AddRef();
      Check(FDoc->load(source.V, &ok));
    }
    if (ok != VARIANT_TRUE) RaiseParseError();
  }

  std::string SaveToBytes(bool indent) override {
    // Wine's MSXML writes a loaded document in UTF-8 under whatever its declaration says;
    // a declaration made anew is honoured, so the bytes are in the encoding declared.
    if (Declaration()) SetDeclaration(Version(), Encoding());
    std::vector<TComPtr<IXMLDOMNode>> added;
    // Depth 1 indents the root's children by two blanks; the root's end tag gets a bare line
    // break.
    if (indent) Indent(DocumentElementPtr(), 1, added);
    TComPtr<IStream> stream;
    Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()));
    TVariant target;
    target.V.vt = VT_UNKNOWN;
    target.V.punkVal = stream.Get();
    stream->AddRef();
    // The save result is kept while the indentation is removed, so the tree is restored even when
    // saving failed.
    HRESULT hr = FDoc->save(target.V);
    for (auto& node : added) {
      TComPtr<IXMLDOMNode> parent, removed;
      if (node->get_parentNode(parent.Out()) == S_OK && parent) parent->removeChild(node.Get(), removed.Out());
    }
    Check(hr);
    STATSTG stat;
    Check(stream->Stat(&stat, STATFLAG_NONAME));
    // Stat gives the written size; the stream's position is at the end after saving, hence the
    // seek to its start.
    std::string out(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER zero{};
    Check(stream->Seek(zero, STREAM_SEEK_SET, nullptr));
    ULONG read = 0;
    if (!out.empty()) Check(stream->Read(out.data(), static_cast<ULONG>(out.size()), &read));
    // Trimmed to what was actually read.
    out.resize(read);
    return out;
  }

  TNode DocumentElement() override { return Wrap(DocumentElementPtr()); }

  TNode CreateDocumentElement(std::string_view name) override {
    TComPtr<IXMLDOMElement> element;
    Check(FDoc->createElement(TBstr(name).Get(), element.Out()));
    // putref_documentElement replaces any existing root.
    Check(FDoc->putref_documentElement(element.Get()));
    return Wrap(element.As<IXMLDOMNode>(IID_IXMLDOMNode));
  }

  std::string Encoding() override { return DeclarationValue("encoding"); }
  // The whole declaration is rebuilt, keeping the other value; an empty encoding drops it from the
  // declaration.
  void SetEncoding(std::string_view encoding) override { SetDeclaration(Version(), std::string(encoding)); }
  std::string Version() override { return DeclarationValue("version"); }
  void SetVersion(std::string_view version) override { SetDeclaration(std::string(version), Encoding()); }

  std::string GetProperty(std::string_view name) override {
    TVariant v;
    Check(FDoc->getProperty(TBstr(name).Get(), &v.V));
    // Properties of any other variant type read as empty.
    if (v.V.vt != VT_BSTR) return {};
    return Win32::Narrow(std::wstring_view(v.V.bstrVal, SysStringLen(v.V.bstrVal)));
  }
  void SetProperty(std::string_view name, std::string_view value) override {
    TVariant v;
    TVariant::Text(v, value);
    Check(FDoc->setProperty(TBstr(name).Get(), v.V));
  }

private:
  // Case-insensitive: "CP1251" gives 1251, and unknown names such as "koi8-r" give UTF-8.
  static uint32_t CodePageOf(std::string_view encoding) {
    std::string e;
    for (char c : encoding) e += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (e == "utf-8") return Rtl::CP_UTF8_;
    if (e == "windows-1251" || e == "cp1251") return 1251;
    if (e == "windows-1252") return 1252;
    if (e == "cp866" || e == "ibm866") return 866;
    return Rtl::CP_UTF8_;
  }

  // The message is the reason with trailing breaks and blanks trimmed, then "\r\nLine: " and the
  // line when it is above zero; without error details a generic message is used.
  [[noreturn]] void RaiseParseError() {
    TComPtr<IXMLDOMParseError> error;
    FDoc->get_parseError(error.Out());
    std::string message = "The document could not be read";
    if (error) {
      TBstr reason;
      error->get_reason(reason.Out());
      long line = 0;
      error->get_line(&line);
      message = reason.Utf8();
      while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
      if (line > 0) message += "\r\nLine: " + std::to_string(line);
    }
    throw EDOMParseError(message);
  }

  TComPtr<IXMLDOMNode> DocumentElementPtr() {
    TComPtr<IXMLDOMElement> element;
    // With no root the pointer stays empty, and so does the result.
    FDoc->get_documentElement(element.Out());
    return element.As<IXMLDOMNode>(IID_IXMLDOMNode);
  }

  TComPtr<IXMLDOMNode> Declaration() {
    TComPtr<IXMLDOMNode> first;
    // Only the first child of the document can be the declaration.
    if (FDoc->get_firstChild(first.Out()) != S_OK || !first) return {};
    DOMNodeType t;
    first->get_nodeType(&t);
    TBstr name;
    first->get_nodeName(name.Out());
    if (t != NODE_PROCESSING_INSTRUCTION || name.Utf8() != "xml") return {};
    return first;
  }

  std::string DeclarationValue(const char* name) {
    auto decl = Declaration();
    if (!decl) return {};
    TComPtr<IXMLDOMNamedNodeMap> map;
    TComPtr<IXMLDOMNode> item;
    // First the declaration's attribute list, then, failing that, its text.
    if (decl->get_attributes(map.Out()) == S_OK && map && map->getNamedItem(TBstr(name).Get(), item.Out()) == S_OK &&
        item) {
      TBstr text;
      item->get_text(text.Out());
      return text.Utf8();
    }
    // Wine gives a loaded declaration no attributes: read them from its text.
    TBstr data;
    if (decl->get_text(data.Out()) != S_OK) return {};
    const std::string text = data.Utf8();
    // With text `version="1.0" encoding='utf-8'` and name "encoding" the answer is utf-8; a match
    // must start the text or follow a blank and be followed by optional blanks and '=', so
    // "xencoding=" is skipped.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      std::size_t eq = text.find_first_not_of(" \t\r\n", at + std::strlen(name));
      if (eq == std::string::npos || text[eq] != '=' || (at > 0 && !std::isspace(static_cast<unsigned char>(text[at - 1]))))
        continue;
      std::size_t open = text.find_first_not_of(" \t\r\n", eq + 1);
      if (open == std::string::npos || (text[open] != '"' && text[open] != '\'')) continue;
      std::size_t close = text.find(text[open], open + 1);
      if (close != std::string::npos) return text.substr(open + 1, close - open - 1);
    }
    return {};
  }

  void SetDeclaration(const std::string& version, const std::string& encoding) {
    // An empty version becomes 1.0 and an empty encoding is left out: ("", "utf-8") gives
    // version="1.0" encoding="utf-8".
    std::string data = "version=\"" + (version.empty() ? std::string("1.0") : version) + "\"";
    if (!encoding.empty()) data += " encoding=\"" + encoding + "\"";
    TComPtr<IXMLDOMProcessingInstruction> pi;
    Check(FDoc->createProcessingInstruction(TBstr("xml").Get(), TBstr(data).Get(), pi.Out()));
    auto piNode = pi.As<IXMLDOMNode>(IID_IXMLDOMNode);
    TComPtr<IXMLDOMNode> result;
    if (auto old = Declaration()) {
      // An existing declaration is replaced where it stands, at the front.
      Check(FDoc->replaceChild(piNode.Get(), old.Get(), result.Out()));
    } else {
      TComPtr<IXMLDOMNode> first;
      FDoc->get_firstChild(first.Out());
      TVariant before;
      if (first) {
        before.V.vt = VT_UNKNOWN;
        before.V.punkVal = first.Get();
        first->AddRef();
      }
      // Before the current first child; with none, the empty variant makes insertBefore append.
      Check(FDoc->insertBefore(piNode.Get(), before.V, result.Out()));
    }
  }

  // Whitespace text before each child element and before the end tag of an element with
  // element children; the nodes are removed again after saving.
  void Indent(const TComPtr<IXMLDOMNode>& element, int depth, std::vector<TComPtr<IXMLDOMNode>>& added) {
    if (!element) return;
    // Children are gathered before anything is inserted, so the new text nodes are never walked as
    // children.
    std::vector<TComPtr<IXMLDOMNode>> children;
    TComPtr<IXMLDOMNode> child;
    element->get_firstChild(child.Out());
    bool onlyElements = true;
    while (child) {
      DOMNodeType t;
      child->get_nodeType(&t);
      // A text or CDATA child leaves the element untouched, so its value is not altered; comments
      // and processing instructions do not count.
      if (t == NODE_TEXT || t == NODE_CDATA_SECTION) onlyElements = false;
      children.push_back(child);
      TComPtr<IXMLDOMNode> next;
      child->get_nextSibling(next.Out());
      child = next;
    }
    if (children.empty() || !onlyElements) return;
    auto whitespace = [&](int level) {
      TComPtr<IXMLDOMText> text;
      Check(FDoc->createTextNode(TBstr("\r\n" + std::string(static_cast<std::size_t>(level) * 2, ' ')).Get(), text.Out()));
      return text.As<IXMLDOMNode>(IID_IXMLDOMNode);
    };
    for (auto& c : children) {
      // For depth 1 and children b and c, "\r\n  " goes before b and before c, and "\r\n" before
      // the end tag.
      auto ws = whitespace(depth);
      TVariant before;
      before.V.vt = VT_UNKNOWN;
      before.V.punkVal = c.Get();
      c->AddRef();
      TComPtr<IXMLDOMNode> inserted;
      Check(element->insertBefore(ws.Get(), before.V, inserted.Out()));
      // The inserted nodes are recorded so SaveToBytes can remove them again.
      added.push_back(inserted);
      Indent(c, depth + 1, added);
    }
    auto ws = whitespace(depth - 1);
    TComPtr<IXMLDOMNode> appended;
    Check(element->appendChild(ws.Get(), appended.Out()));
    added.push_back(appended);
  }

  TComPtr<IXMLDOMDocument2> FDoc;
};

std::vector<TNode> TMsxmlNode::ChildNodes() const {
  std::vector<TNode> children;
  TComPtr<IXMLDOMNode> child;
  FNode->get_firstChild(child.Out());
  while (child) {
    // Every child is returned, comments and processing instructions included.
    children.push_back(FDoc->Wrap(child));
    TComPtr<IXMLDOMNode> next;
    child->get_nextSibling(next.Out());
    child = next;
  }
  return children;
}

TNode TMsxmlNode::AppendElement(std::string_view name) {
  TComPtr<IXMLDOMElement> element;
  // The element is created by the owning document and returned as the node that was appended.
  Check(FDoc->Doc()->createElement(TBstr(name).Get(), element.Out()));
  TComPtr<IXMLDOMNode> appended;
  Check(FNode->appendChild(element.As<IXMLDOMNode>(IID_IXMLDOMNode).Get(), appended.Out()));
  return FDoc->Wrap(appended);
}

TNode TMsxmlNode::SelectSingleNode(std::string_view xpath) const {
  TComPtr<IXMLDOMNode> found;
  // Queries use the namespaces and language set through SetProperty; finding nothing answers
  // S_FALSE and an empty pointer, which becomes an empty TNode.
  HRESULT hr = FNode->selectSingleNode(TBstr(xpath).Get(), found.Out());
  if (FAILED(hr)) throw EDOMParseError("Invalid XPath query \"" + std::string(xpath) + "\"");
  return FDoc->Wrap(found);
}

std::vector<TNode> TMsxmlNode::SelectNodes(std::string_view xpath) const {
  TComPtr<IXMLDOMNodeList> list;
  HRESULT hr = FNode->selectNodes(TBstr(xpath).Get(), list.Out());
  // Only a failed call or a missing list raises; no matches give an empty list.
  if (FAILED(hr) || !list) throw EDOMParseError("Invalid XPath query \"" + std::string(xpath) + "\"");
  std::vector<TNode> nodes;
  long n = 0;
  Check(list->get_length(&n));
  for (long i = 0; i < n; ++i) {
    TComPtr<IXMLDOMNode> item;
    Check(list->get_item(i, item.Out()));
    nodes.push_back(FDoc->Wrap(item));
  }
  return nodes;
}

std::shared_ptr<TDocument> TMsxmlNode::OwnerDocument() const { return FDoc; }

}  // namespace

std::shared_ptr<TDocument> TDocument::Create() { return std::make_shared<TMsxmlDocument>(); }

}  // namespace Platform::Xml
