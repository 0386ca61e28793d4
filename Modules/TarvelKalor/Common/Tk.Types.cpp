/*
 * Converts document types to and from their member names and ordinals through a single name table
 * indexed by ordinal.
 */
#include "Tk.Types.h"

#include "rtl/Rtl.Format.h"

namespace Tk::Types {

namespace {
// The order must match the enum's declaration, because both lookups use the array index as the
// ordinal.
constexpr const char* kNames[KalorDocumentTypeCount] = {
    "sdtKalor",    "sdtObjKalor",     "sdtConsCalc",     "sdtCennik",       "sdtIndexes",      "sdtNBDoc",
    "sdtResSummary", "sdtUserNBDoc", "sdtNBDocArticle", "sdtProjectKalor", "sdtWorksVolumes"};
}

std::string DocTypeName(TKalorDocumentType type) { return kNames[static_cast<int>(type)]; }

std::optional<TKalorDocumentType> DocTypeFromName(std::string_view name) {
  for (int i = 0; i < KalorDocumentTypeCount; ++i)
    if (Rtl::AnsiSameText(name, kNames[i])) return static_cast<TKalorDocumentType>(i);
  return std::nullopt;
}

std::optional<TKalorDocumentType> DocTypeFromInteger(int64_t ordinal) {
  if (ordinal < 0 || ordinal >= KalorDocumentTypeCount) return std::nullopt;
  return static_cast<TKalorDocumentType>(ordinal);
}

}  // namespace Tk::Types
