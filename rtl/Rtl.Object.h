#pragma once
// The root of the class tree: a virtual destructor, the class's own name and a
// text form, as every object of the original platform has.
#include <string>

namespace Rtl {

namespace Rtti {
class TClassInfo;
}

class TObject {
public:
  virtual ~TObject() = default;
  // The class's unqualified C++ name ("TStringList", "EWrongMSXML").
  std::string ClassName() const;
  // The type description of the object's class; classes that describe themselves override it.
  virtual const Rtti::TClassInfo& ClassType() const;
  virtual std::string ToString() const { return ClassName(); }
  // Frees the object as its class wants to be freed (plain delete unless overridden).
  virtual void Destroy() { delete this; }
  static void Free(TObject* object) {
    if (object) object->Destroy();
  }
};

// Unqualified name of a type from its type_info name (namespaces dropped).
std::string UnqualifiedTypeName(const char* mangled);

}  // namespace Rtl
