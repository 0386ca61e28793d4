#pragma once
// Enumeration member names from the type description.
#include "rtl/Rtl.Rtti.h"
#include "rtl/Rtl.StringList.h"

namespace Common::RTTIPropList {

// Appends the member names of an enumeration (or of a set's element enumeration), lowest
// ordinal first, each carrying its ordinal. Any other type is a programming error.
void GetEnumNames(const Rtl::Rtti::TTypeInfo& typeInfo, Rtl::TStringList& dest);

}  // namespace Common::RTTIPropList
