/*
 * Forwards each call on the copyable TNode handle to the platform's TNodeImpl behind its shared
 * pointer, after Checked throws EInvalidOperation for an empty handle. ChildElements and Clear are
 * built only from those forwarded calls, so they behave the same on each back end.
 */
#include "Platform.Xml.h"

namespace Platform::Xml {

TNodeImpl& TNode::Checked() const {
  if (!FImpl) throw Rtl::EInvalidOperation("XML node is none");
  return *FImpl;
}

bool operator==(const TNode& a, const TNode& b) {
  // Two empty handles are equal, and an empty handle never equals a non-empty one. Otherwise the
  // back end's Same decides, so two distinct handles to one node compare equal.
  if (!a.FImpl || !b.FImpl) return !a.FImpl && !b.FImpl;
  return a.FImpl->Same(*b.FImpl);
}

TNodeType TNode::Type() const { return Checked().Type(); }
std::string TNode::Name() const { return Checked().Name(); }
std::string TNode::Text() const { return Checked().Text(); }
void TNode::SetText(std::string_view text) { Checked().SetText(text); }
std::optional<std::string> TNode::Attribute(std::string_view name) const { return Checked().Attribute(name); }
void TNode::SetAttribute(std::string_view name, std::string_view value) { Checked().SetAttribute(name, value); }
void TNode::RemoveAttribute(std::string_view name) { Checked().RemoveAttribute(name); }
std::vector<std::string> TNode::AttributeNames() const { return Checked().AttributeNames(); }
std::vector<TNode> TNode::ChildNodes() const { return Checked().ChildNodes(); }
TNode TNode::AppendElement(std::string_view name) { return Checked().AppendElement(name); }
void TNode::RemoveChild(const TNode& child) { Checked().RemoveChild(child); }
TNode TNode::SelectSingleNode(std::string_view xpath) const { return Checked().SelectSingleNode(xpath); }
std::vector<TNode> TNode::SelectNodes(std::string_view xpath) const { return Checked().SelectNodes(xpath); }
std::shared_ptr<TDocument> TNode::OwnerDocument() const { return Checked().OwnerDocument(); }

std::vector<TNode> TNode::ChildElements() const {
  std::vector<TNode> elements;
  for (auto& child : ChildNodes())
    if (child.Type() == TNodeType::Element) elements.push_back(child);
  return elements;
}

void TNode::Clear() {
  // Both lists are vectors returned by value, so the loops walk copies while attributes and
  // children are removed from the node.
  for (const auto& name : AttributeNames()) RemoveAttribute(name);
  for (const auto& child : ChildNodes()) RemoveChild(child);
}

}  // namespace Platform::Xml
