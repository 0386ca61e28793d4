#pragma once
// Attributes of classes, properties and methods.
#include <string>
#include <typeinfo>

#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Rtti.h"

namespace Common::Attributes {

using Rtl::Rtti::TAttribute;
using Rtl::Rtti::TClassInfo;
using Rtl::Rtti::TMethod;

class EAttributeError : public Rtl::Exception {
public:
  // Every message starts with "Чтение аттрибутов: " (not doubled).
  explicit EAttributeError(std::string message);
  static EAttributeError AttributeByClassNotFound(const std::string& attributeClassName);
  static EAttributeError PropWithAttrNotFound(const std::string& objClassName, const std::string& attrClassName);
  static EAttributeError RttiNotPresented();
};

// The first attribute of class A (or derived from it) in the list, or null.
template <class A>
const A* FindAttribute(const Rtl::Rtti::TAttributes& attributes) {
  for (const auto& a : attributes)
    if (auto* found = dynamic_cast<const A*>(a.get())) return found;
  return nullptr;
}

template <class T>
class TCustomAttribute : public TAttribute {
public:
  explicit TCustomAttribute(T value) : FValue(std::move(value)) {}
  const T& Value() const { return FValue; }
  // The value, or `def` for no attribute.
  static T ValueOrDefault(const TCustomAttribute* attribute, T def) { return attribute ? attribute->FValue : def; }

  // Class operations of the attribute class A: the value of the first attribute of class
  // A (or derived from it) declared on the class itself; ancestors' attributes do not count.
  template <class A>
  static T GetValueOf(const TClassInfo* cls, T def) {
    if (!cls) throw EAttributeError::RttiNotPresented();
    const A* a = FindAttribute<A>(cls->DeclaredAttributes);
    return a ? a->Value() : def;
  }
  template <class A>
  static T GetValueOf(const TClassInfo* cls) {
    if (!cls) throw EAttributeError::RttiNotPresented();
    const A* a = FindAttribute<A>(cls->DeclaredAttributes);
    if (!a) throw EAttributeError::AttributeByClassNotFound(Rtl::UnqualifiedTypeName(typeid(A).name()));
    return a->Value();
  }
  template <class A>
  static T GetValueOf(const TMethod& method, T def) {
    if (!method.Data) return def;
    for (const auto* m : method.Data->ClassType().GetMethods())
      if (m->Code == method.Code) {
        const A* a = FindAttribute<A>(m->Attributes);
        return a ? a->Value() : def;
      }
    return def;
  }

protected:
  T FValue;
};

// Gives the attribute class Self its class operations GetValue.
template <class Self, class T>
class TAttributeClass : public TCustomAttribute<T> {
public:
  using TCustomAttribute<T>::TCustomAttribute;
  static T GetValue(const TClassInfo* cls, T def) { return TCustomAttribute<T>::template GetValueOf<Self>(cls, def); }
  static T GetValue(const TClassInfo* cls) { return TCustomAttribute<T>::template GetValueOf<Self>(cls); }
  static T GetValue(const TMethod& method, T def) { return TCustomAttribute<T>::template GetValueOf<Self>(method, def); }
};

// The name shown for a class or the caption of a property.
class TDisplayName : public TAttributeClass<TDisplayName, std::string> {
public:
  using TAttributeClass::TAttributeClass;
};

// On a property: the options serializer skips it.
class TNotSerializeAttribute : public TAttribute {};

}  // namespace Common::Attributes
