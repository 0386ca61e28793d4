#pragma once
// The types of the client's documents.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tk::Types {

enum class TKalorDocumentType : uint8_t {
  sdtKalor,
  sdtObjKalor,
  sdtConsCalc,
  sdtCennik,
  sdtIndexes,
  sdtNBDoc,
  sdtResSummary,
  sdtUserNBDoc,
  sdtNBDocArticle,
  sdtProjectKalor,
  sdtWorksVolumes,
};
using enum TKalorDocumentType;

inline constexpr int KalorDocumentTypeCount = 11;

// The member's name ("sdtKalor"), the text form of a type.
std::string DocTypeName(TKalorDocumentType type);
// A member's name in any letter case; none for anything else.
std::optional<TKalorDocumentType> DocTypeFromName(std::string_view name);
// The type of that ordinal; none outside 0..10.
std::optional<TKalorDocumentType> DocTypeFromInteger(int64_t ordinal);

}  // namespace Tk::Types
