/*
 * Derives a class's bare name from its type_info name: it demangles through the C++ ABI and falls
 * back to the raw name when that fails. ClassName feeds it the object's dynamic type.
 */
#include "Rtl.Object.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Rtl {

std::string UnqualifiedTypeName(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // Keep the last component outside any template argument list.
  int depth = 0;
  std::size_t start = 0;
  // Only a "::" at template depth zero moves the start, so "ns::TList<ns::TItem>" yields
  // "TList<ns::TItem>".
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<') ++depth;
    else if (c == '>') --depth;
    else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') start = i + 2;
  }
  return name.substr(start);
}

std::string TObject::ClassName() const { return UnqualifiedTypeName(typeid(*this).name()); }

}  // namespace Rtl
