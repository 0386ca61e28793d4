/*
 * Lists the member names of an enumeration into a string list, each tagged with its ordinal.
 */
#include "Common.RTTIPropList.h"

#include "rtl/Rtl.Exceptions.h"

namespace Common::RTTIPropList {

using namespace Rtl::Rtti;

void GetEnumNames(const TTypeInfo& typeInfo, Rtl::TStringList& dest) {
  // For a set, the names come from its element enumeration. The assert then rejects any other
  // kind.
  const TTypeInfo* info = typeInfo.Kind == tkSet ? typeInfo.ElementType : &typeInfo;
  Rtl::Assert(info && info->Kind == tkEnumeration, "GetEnumNames: not an enumeration or a set");
  for (std::size_t i = 0; i < info->EnumNames.size(); ++i)
    dest.AddObject(info->EnumNames[i], Rtl::TStringList::IntToObject(static_cast<intptr_t>(i)));
}

}  // namespace Common::RTTIPropList
