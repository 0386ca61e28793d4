/*
 * Implements the XML document interface on libxml2. TLibXmlDocument owns the parsed tree, one
 * XPath context and a cache of compiled queries; TLibXmlNode pairs a raw node with a shared
 * pointer to its document, so the tree lives as long as any wrapper. Loading parses into a new
 * tree through Parse, which turns parser failures into EDOMParseError; only after that does
 * Replace free the cached queries and the old tree. Node queries go through Select, which takes
 * the document's context (rebuilt when the SelectionNamespaces property changes) and its compiled
 * expression. TDocument::Create builds this implementation.
 */
#include "Platform.Xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <map>
#include <mutex>

namespace Platform::Xml {

namespace {

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
// A null libxml2 string reads as empty.
std::string S(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Takes ownership of a string libxml2 allocated.
std::string Take(xmlChar* s) {
  std::string r = S(s);
  xmlFree(s);
  return r;
}

void InitParser() {
  static std::once_flag once;
  // call_once runs the library's setup once per process, even when documents are first made on
  // several threads at once.
  std::call_once(once, [] { xmlInitParser(); });
}

std::string ErrorText(const xmlError* e, const char* fallback) {
  if (!e || !e->message) return fallback;
  std::string m = e->message;
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  if (e->line > 0) m += "\r\nLine: " + std::to_string(e->line);
  return m;
}

// The "SelectionNamespaces" form: blank-separated xmlns:prefix="uri" declarations.
std::map<std::string, std::string> ParseNamespaces(const std::string& text) {
  std::map<std::string, std::string> result;
  std::size_t p = 0;
  // For `xmlns:a="u1" xmlns:b='u2'` the result is {a: u1, b: u2}; whatever character follows '='
  // is taken as the quote, a later duplicate prefix wins, and the scan stops at the first
  // declaration without '=' or without its closing quote.
  while ((p = text.find("xmlns:", p)) != std::string::npos) {
    std::size_t eq = text.find('=', p);
    if (eq == std::string::npos || eq + 1 >= text.size()) break;
    std::string prefix = text.substr(p + 6, eq - p - 6);
    char quote = text[eq + 1];
    std::size_t end = text.find(quote, eq + 2);
    if (end == std::string::npos) break;
    result[prefix] = text.substr(eq + 2, end - eq - 2);
    p = end + 1;
  }
  return result;
}

class TLibXmlDocument;

class TLibXmlNode final : public TNodeImpl {
public:
  // FDoc keeps the document, and so FNode's tree, alive while this wrapper exists.
  TLibXmlNode(std::shared_ptr<TLibXmlDocument> doc, xmlNodePtr node) : FDoc(std::move(doc)), FNode(node) {}
  // Identity is the node pointer, so two wrappers made by separate queries for the same node
  // compare equal.
  bool Same(const TNodeImpl& other) const override {
    auto* o = dynamic_cast<const TLibXmlNode*>(&other);
    return o && o->FNode == FNode;
  }
  TNodeType Type() const override {
    switch (FNode->type) {
      case XML_ELEMENT_NODE: return TNodeType::Element;
      case XML_ATTRIBUTE_NODE: return TNodeType::Attribute;
      case XML_TEXT_NODE: return TNodeType::Text;
      case XML_CDATA_SECTION_NODE: return TNodeType::CData;
      case XML_PI_NODE: return TNodeType::ProcessingInstruction;
      case XML_COMMENT_NODE: return TNodeType::Comment;
      case XML_DOCUMENT_NODE: return TNodeType::Document;
      default: return TNodeType::Other;
    }
  }
  // Text-like nodes and the document get fixed DOM names; other nodes get their local name, with
  // the prefix of their namespace when it has one ("p:item").
  std::string Name() const override {
    switch (FNode->type) {
      case XML_TEXT_NODE: return "#text";
      case XML_CDATA_SECTION_NODE: return "#cdata-section";
      case XML_COMMENT_NODE: return "#comment";
      case XML_DOCUMENT_NODE: return "#document";
      default: break;
    }
    std::string name = S(FNode->name);
    if (FNode->ns && FNode->ns->prefix) name = S(FNode->ns->prefix) + ":" + name;
    return name;
  }
  // For an element, xmlNodeGetContent joins the text of all its descendants.
  std::string Text() const override { return Take(xmlNodeGetContent(FNode)); }
  void SetText(std::string_view text) override {
    std::string t(text);
    // xmlNodeSetContent reads entity references in its input, so the special characters are
    // escaped first and a value such as a&b is stored as written.
    xmlChar* escaped = xmlEncodeSpecialChars(FNode->doc, X(t));
    xmlNodeSetContent(FNode, escaped);
    xmlFree(escaped);
  }
  std::optional<std::string> Attribute(std::string_view name) const override {
    std::string n(name);
    // xmlHasProp tells an absent attribute (nullopt) from an empty one ("").
    if (!xmlHasProp(FNode, X(n))) return std::nullopt;
    return Take(xmlGetProp(FNode, X(n)));
  }
  void SetAttribute(std::string_view name, std::string_view value) override {
    std::string n(name), v(value);
    // xmlSetProp replaces the value of an existing attribute or adds a new one.
    xmlSetProp(FNode, X(n), X(v));
  }
  void RemoveAttribute(std::string_view name) override {
    std::string n(name);
    if (xmlAttrPtr a = xmlHasProp(FNode, X(n))) xmlRemoveProp(a);
  }
  std::vector<std::string> AttributeNames() const override {
    std::vector<std::string> names;
    // Only elements carry a property list; every other node type answers empty.
    if (FNode->type != XML_ELEMENT_NODE) return names;
    for (xmlAttrPtr a = FNode->properties; a; a = a->next) names.push_back(S(a->name));
    return names;
  }
  std::vector<TNode> ChildNodes() const override;
  TNode AppendElement(std::string_view name) override;
  void RemoveChild(const TNode& child) override {
    auto* c = dynamic_cast<TLibXmlNode*>(child.Impl());
    // Only direct children are accepted; after removal the node is freed and the given wrapper no
    // longer refers to any node.
    if (!c || c->FNode->parent != FNode) throw Rtl::EInvalidOperation("Not a child of this node");
    xmlUnlinkNode(c->FNode);
    xmlFreeNode(c->FNode);
    c->FNode = nullptr;
  }
  TNode SelectSingleNode(std::string_view xpath) const override {
    // Select stops after the first node of the set, so the answer follows the set's order.
    auto nodes = Select(xpath, true);
    return nodes.empty() ? TNode() : nodes.front();
  }
  std::vector<TNode> SelectNodes(std::string_view xpath) const override { return Select(xpath, false); }
  std::shared_ptr<TDocument> OwnerDocument() const override;

private:
  std::vector<TNode> Select(std::string_view xpath, bool first) const;
  std::shared_ptr<TLibXmlDocument> FDoc;
  xmlNodePtr FNode;
};

class TLibXmlDocument final : public TDocument {
public:
  // A new document has no root and version 1.0.
  TLibXmlDocument() {
    InitParser();
    FDoc = xmlNewDoc(BAD_CAST "1.0");
  }
  ~TLibXmlDocument() override {
    // The queries and context point into FDoc, so they go before it.
    ReleaseQueries();
    xmlFreeDoc(FDoc);
  }

  // One XPath context per document, its namespaces registered again only when the selection
  // namespaces change, and each query compiled once: a listing asks the same few queries of
  // every entry.
  xmlXPathContextPtr QueryContext() {
    const std::string namespaces = GetProperty("SelectionNamespaces");
    // Rebuilt on first use and whenever SelectionNamespaces has changed since the last build.
    if (!FContext || FContextNamespaces != namespaces) {
      ReleaseQueries();  // compiled against the old context
      FContext = xmlXPathNewContext(FDoc);
      FContext->error = [](void*, xmlErrorPtr) {};  // a failed query is reported by its caller
      for (const auto& [prefix, uri] : ParseNamespaces(namespaces)) xmlXPathRegisterNs(FContext, X(prefix), X(uri));
      FContextNamespaces = namespaces;
    }
    return FContext;
  }
  xmlXPathCompExprPtr Compiled(const std::string& query) {
    auto found = FCompiled.find(query);
    if (found != FCompiled.end()) return found->second;
    // A query that fails to compile is not cached, so every later call tries again and fails
    // again.
    xmlXPathCompExprPtr expression = xmlXPathCtxtCompile(QueryContext(), X(query));
    if (expression) FCompiled.emplace(query, expression);
    return expression;
  }

  xmlDocPtr Doc() const { return FDoc; }
  // shared_from_this needs the document to be owned by a shared_ptr, as Create makes it.
  std::shared_ptr<TLibXmlDocument> Self() { return std::static_pointer_cast<TLibXmlDocument>(shared_from_this()); }
  // A null node becomes an empty TNode.
  TNode Wrap(xmlNodePtr node) { return node ? TNode(std::make_shared<TLibXmlNode>(Self(), node)) : TNode(); }

  void LoadFromFile(const std::string& fileName) override {
    // Parse runs before Replace, so a failed load raises and leaves the current tree and its query
    // cache as they were.
    Replace(Parse([&](xmlParserCtxtPtr ctxt) { return xmlCtxtReadFile(ctxt, fileName.c_str(), nullptr, kOptions); }));
  }

  void LoadFromBytes(std::string_view bytes, std::string_view encoding) override {
    std::string enc(encoding);
    Replace(Parse([&](xmlParserCtxtPtr ctxt) {
      // An empty encoding passes null, leaving libxml2 to detect it from the bytes and the
      // declaration.
      return xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                               enc.empty() ? nullptr : enc.c_str(), kOptions);
    }));
  }

  std::string SaveToBytes(bool indent) override {
    xmlChar* buffer = nullptr;
    int size = 0;
    // Written in the encoding the document declares; a failed write leaves buffer null, which
    // raises below.
    xmlDocDumpFormatMemoryEnc(FDoc, &buffer, &size, FDoc->encoding ? S(FDoc->encoding).c_str() : nullptr,
                              indent ? 1 : 0);
    if (!buffer) throw EDOMParseError("Cannot write the document in encoding \"" + Encoding() + "\"");
    std::string out(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    xmlFree(buffer);
    return out;
  }

  TNode DocumentElement() override { return Wrap(xmlDocGetRootElement(FDoc)); }
  TNode CreateDocumentElement(std::string_view name) override {
    std::string n(name);
    xmlNodePtr root = xmlNewDocNode(FDoc, nullptr, X(n), nullptr);
    // xmlDocSetRootElement hands back the root it displaced, unlinked, so it is freed here.
    if (xmlNodePtr old = xmlDocSetRootElement(FDoc, root)) xmlFreeNode(old);
    return Wrap(root);
  }

  std::string Encoding() override { return S(FDoc->encoding); }
  void SetEncoding(std::string_view encoding) override {
    if (FDoc->encoding) xmlFree(const_cast<xmlChar*>(FDoc->encoding));
    std::string e(encoding);
    // An empty value removes the encoding, so SaveToBytes then writes without naming one.
    FDoc->encoding = e.empty() ? nullptr : xmlStrdup(X(e));
  }
  std::string Version() override { return S(FDoc->version); }
  void SetVersion(std::string_view version) override {
    if (FDoc->version) xmlFree(const_cast<xmlChar*>(FDoc->version));
    std::string v(version);
    FDoc->version = xmlStrdup(X(v));
  }

  std::string GetProperty(std::string_view name) override {
    auto it = FProperties.find(std::string(name));
    if (it != FProperties.end()) return it->second;
    // Only values set through SetProperty are stored; unset names answer empty, except
    // SelectionLanguage, which answers "XPath".
    return name == "SelectionLanguage" ? "XPath" : "";
  }
  void SetProperty(std::string_view name, std::string_view value) override {
    FProperties[std::string(name)] = std::string(value);
  }

private:
  // NONET keeps the parser from fetching over the network, NOBLANKS drops ignorable blank text,
  // and the last two silence its reports.
  static constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

  // The parser's own reports go to the exception, not to stderr.
  static void Quiet(void*, const char*, ...) {}

  template <class F>
  xmlDocPtr Parse(F read) {
    // The generic handler is process-wide and set to a no-op; the message for the exception comes
    // from the context instead.
    xmlSetGenericErrorFunc(nullptr, &TLibXmlDocument::Quiet);
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) throw EDOMParseError("Out of memory");
    xmlDocPtr doc = read(ctxt);
    std::string error;
    // A missing tree or one read as not well formed both count as failure; the message comes
    // before the context is freed.
    if (!doc || !ctxt->wellFormed) error = ErrorText(xmlCtxtGetLastError(ctxt), "The document could not be read");
    xmlFreeParserCtxt(ctxt);
    if (!error.empty()) {
      // The partial tree is freed so only the exception leaves this call.
      if (doc) xmlFreeDoc(doc);
      throw EDOMParseError(error);
    }
    return doc;
  }

  void ReleaseQueries() {
    for (auto& [query, expression] : FCompiled) xmlXPathFreeCompExpr(expression);
    FCompiled.clear();
    if (FContext) xmlXPathFreeContext(FContext);
    FContext = nullptr;
  }

  void Replace(xmlDocPtr doc) {
    // The old context and compiled queries belong to the old tree and cannot serve the new one.
    ReleaseQueries();
    xmlFreeDoc(FDoc);
    FDoc = doc;
    DropBlankText(xmlDocGetRootElement(FDoc));
  }

  // Whitespace-only text between elements carries no meaning.
  static void DropBlankText(xmlNodePtr element) {
    if (!element) return;
    bool hasElements = false;
    for (xmlNodePtr c = element->children; c; c = c->next) hasElements |= c->type == XML_ELEMENT_NODE;
    for (xmlNodePtr c = element->children; c;) {
      // The next sibling is saved before the current node may be freed.
      xmlNodePtr next = c->next;
      if (c->type == XML_TEXT_NODE && hasElements && xmlIsBlankNode(c)) {
        xmlUnlinkNode(c);
        xmlFreeNode(c);
      } else if (c->type == XML_ELEMENT_NODE) {
        DropBlankText(c);
      }
      c = next;
    }
  }

  xmlDocPtr FDoc;
  std::map<std::string, std::string> FProperties;
  xmlXPathContextPtr FContext = nullptr;
  std::string FContextNamespaces;
  // Compiled queries keyed by their text; each belongs to FContext and is freed with it.
  std::map<std::string, xmlXPathCompExprPtr> FCompiled;
};

std::vector<TNode> TLibXmlNode::ChildNodes() const {
  std::vector<TNode> children;
  // Every child is returned, comments and processing instructions included, in document order.
  for (xmlNodePtr c = FNode->children; c; c = c->next) children.push_back(FDoc->Wrap(c));
  return children;
}

TNode TLibXmlNode::AppendElement(std::string_view name) {
  std::string n(name);
  // The new element has no namespace and becomes the last child.
  return FDoc->Wrap(xmlNewChild(FNode, nullptr, X(n), nullptr));
}

std::shared_ptr<TDocument> TLibXmlNode::OwnerDocument() const { return FDoc; }

std::vector<TNode> TLibXmlNode::Select(std::string_view xpath, bool first) const {
  std::string query(xpath);
  // The context is taken before compiling so that a namespace change resets the cache first.
  xmlXPathContextPtr ctx = FDoc->QueryContext();
  xmlXPathCompExprPtr expression = FDoc->Compiled(query);
  if (!expression) throw EDOMParseError("Invalid XPath query \"" + query + "\"");
  // The context is shared by all nodes of the document, so the start node is set right before each
  // evaluation; relative paths start from this node.
  ctx->node = FNode;
  xmlXPathObjectPtr result = xmlXPathCompiledEval(expression, ctx);
  std::vector<TNode> nodes;
  bool failed = !result;
  // A result that is not a node set, such as a number or a string, yields an empty list rather
  // than an error.
  if (result && result->type == XPATH_NODESET && result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      nodes.push_back(FDoc->Wrap(result->nodesetval->nodeTab[i]));
      if (first) break;
    }
  }
  xmlXPathFreeObject(result);
  // Failure is raised only after the result object is freed.
  if (failed) throw EDOMParseError("Invalid XPath query \"" + query + "\"");
  return nodes;
}

}  // namespace

std::shared_ptr<TDocument> TDocument::Create() { return std::make_shared<TLibXmlDocument>(); }

}  // namespace Platform::Xml
