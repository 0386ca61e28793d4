/*
 * Implements the run-time walks over type and class descriptions. It builds a type's zero value
 * recursively, collects properties and methods up the Parent chain, and tests ancestry by pointer
 * identity. ObjectClassInfo is the lazily built description that TObject::ClassType returns unless
 * a class overrides it.
 */
#include "Rtl.Rtti.h"

namespace Rtl::Rtti {

TValue TTypeInfo::Zero() const {
  TValue v{this};
  if (Kind == tkArray && ElementType)
    for (int64_t i = 0; i < ElementCount; ++i) v.Items.push_back(ElementType->Zero());
  // Record members go properties first, then fields, the same order the record TTypeOf uses in
  // ToValue and FromValue, so Items positions line up.
  if (Kind == tkRecord) {
    for (const auto& m : RecordProperties) v.Items.push_back(m.Type->Zero());
    for (const auto& m : RecordFields) v.Items.push_back(m.Type->Zero());
  }
  return v;
}

std::vector<const TPropertyInfo*> TClassInfo::GetProperties() const {
  std::vector<const TPropertyInfo*> list;
  for (const TClassInfo* c = this; c; c = c->Parent)
    for (const auto& p : c->DeclaredProperties) list.push_back(&p);
  return list;
}

std::vector<const TMethodInfo*> TClassInfo::GetMethods() const {
  std::vector<const TMethodInfo*> list;
  for (const TClassInfo* c = this; c; c = c->Parent)
    for (const auto& m : c->DeclaredMethods) list.push_back(&m);
  return list;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    if (c == &other) return true;
  return false;
}

const TClassInfo& ObjectClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c;
    c.Name = "TObject";
    return c;
  }();
  return info;
}

}  // namespace Rtl::Rtti

namespace Rtl {
const Rtti::TClassInfo& TObject::ClassType() const { return Rtti::ObjectClassInfo(); }
}  // namespace Rtl
