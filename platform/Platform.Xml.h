#pragma once
// The XML document object model: MSXML on Windows, libxml2 on POSIX.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../rtl/Rtl.Exceptions.h"

namespace Platform::Xml {

// The parser's own errors (a damaged file, a failed query), with the parser's message.
class EDOMParseError : public Rtl::Exception {
  using Rtl::Exception::Exception;
};

// A failed COM call of the Windows parser: the HRESULT.
class EOleException : public Rtl::Exception {
public:
  EOleException(int32_t code, std::string message) : Rtl::Exception(std::move(message)), ErrorCode(code) {}
  int32_t ErrorCode;
};

enum class TNodeType { Element, Attribute, Text, CData, ProcessingInstruction, Comment, Document, Other };

class TNodeImpl;
class TDocument;

// A node of a document (or none). Copies refer to the same node.
class TNode {
public:
  TNode() = default;
  explicit TNode(std::shared_ptr<TNodeImpl> impl) : FImpl(std::move(impl)) {}
  explicit operator bool() const { return FImpl != nullptr; }
  bool IsNone() const { return FImpl == nullptr; }
  friend bool operator==(const TNode& a, const TNode& b);

  TNodeType Type() const;
  // Qualified name; "#text", "#comment", "#cdata-section" for those nodes.
  std::string Name() const;
  // The text content of the node and all its descendants.
  std::string Text() const;
  void SetText(std::string_view text);

  std::optional<std::string> Attribute(std::string_view name) const;
  void SetAttribute(std::string_view name, std::string_view value);
  void RemoveAttribute(std::string_view name);
  std::vector<std::string> AttributeNames() const;

  std::vector<TNode> ChildNodes() const;
  std::vector<TNode> ChildElements() const;
  // A new element appended as the last child.
  TNode AppendElement(std::string_view name);
  void RemoveChild(const TNode& child);
  // Removes every child node and every attribute.
  void Clear();

  // XPath relative to this node with the owner document's selection settings; a query
  // the parser cannot evaluate raises EDOMParseError.
  TNode SelectSingleNode(std::string_view xpath) const;
  std::vector<TNode> SelectNodes(std::string_view xpath) const;
  std::shared_ptr<TDocument> OwnerDocument() const;

  TNodeImpl* Impl() const { return FImpl.get(); }

private:
  TNodeImpl& Checked() const;
  std::shared_ptr<TNodeImpl> FImpl;
};

class TDocument : public std::enable_shared_from_this<TDocument> {
public:
  // A new empty document (no root element), version "1.0".
  static std::shared_ptr<TDocument> Create();
  virtual ~TDocument() = default;

  // Replace the content; a damaged text raises EDOMParseError with the parser's message.
  virtual void LoadFromFile(const std::string& fileName) = 0;
  // `encoding` (such as "windows-1251") overrides what the bytes declare; empty: detect.
  virtual void LoadFromBytes(std::string_view bytes, std::string_view encoding) = 0;
  // The whole document in its declared encoding; nested elements indented when asked.
  virtual std::string SaveToBytes(bool indent) = 0;

  virtual TNode DocumentElement() = 0;
  // Makes a new root element (replacing any old one).
  virtual TNode CreateDocumentElement(std::string_view name) = 0;

  // The encoding and version of the XML declaration; empty when not declared.
  virtual std::string Encoding() = 0;
  virtual void SetEncoding(std::string_view encoding) = 0;
  virtual std::string Version() = 0;
  virtual void SetVersion(std::string_view version) = 0;

  // The selection settings "SelectionLanguage" and "SelectionNamespaces" (blank-separated
  // declarations such as xmlns:d="DAV:").
  virtual std::string GetProperty(std::string_view name) = 0;
  virtual void SetProperty(std::string_view name, std::string_view value) = 0;
};

class TNodeImpl {
public:
  virtual ~TNodeImpl() = default;
  virtual bool Same(const TNodeImpl& other) const = 0;
  virtual TNodeType Type() const = 0;
  virtual std::string Name() const = 0;
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view text) = 0;
  virtual std::optional<std::string> Attribute(std::string_view name) const = 0;
  virtual void SetAttribute(std::string_view name, std::string_view value) = 0;
  virtual void RemoveAttribute(std::string_view name) = 0;
  virtual std::vector<std::string> AttributeNames() const = 0;
  virtual std::vector<TNode> ChildNodes() const = 0;
  virtual TNode AppendElement(std::string_view name) = 0;
  virtual void RemoveChild(const TNode& child) = 0;
  virtual TNode SelectSingleNode(std::string_view xpath) const = 0;
  virtual std::vector<TNode> SelectNodes(std::string_view xpath) const = 0;
  virtual std::shared_ptr<TDocument> OwnerDocument() const = 0;
};

}  // namespace Platform::Xml
