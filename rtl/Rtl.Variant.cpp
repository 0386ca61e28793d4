/*
 * Builds tagged values whose type code says which payload field holds the data, and arrays that
 * keep their bounds beside a flat vector of element variants. CreateArray sizes that vector to the
 * product of the dimension sizes. Get and Put reach elements through Offset, which checks each
 * index against its bound and maps the index vector to a flat position.
 */
#include "Rtl.Variant.h"

#include "Rtl.Exceptions.h"

namespace Rtl {

TVariant TVariant::FromInteger(uint16_t varType, int64_t value) {
  TVariant v = OfType(varType);
  v.FInt = value;
  return v;
}

TVariant TVariant::FromFloat(uint16_t varType, double value) {
  TVariant v = OfType(varType);
  v.FFloat = value;
  return v;
}

// True is stored as -1 and false as 0; AsBoolean treats any nonzero value as true.
TVariant TVariant::FromBoolean(bool value) { return FromInteger(varBoolean, value ? -1 : 0); }

TVariant TVariant::FromOleStr(std::string utf8) {
  TVariant v = OfType(varOleStr);
  v.FText = std::move(utf8);
  return v;
}

TVariant TVariant::FromUString(std::string utf8) {
  TVariant v = OfType(varUString);
  v.FText = std::move(utf8);
  return v;
}

TVariant TVariant::FromAnsiString(std::string bytes) {
  TVariant v = OfType(varString);
  v.FText = std::move(bytes);
  return v;
}

TVariant TVariant::CreateArray(const std::vector<TVarArrayBound>& bounds, uint16_t elementType) {
  if (bounds.empty()) throw EVariantError("Invalid variant array bounds");
  int64_t count = 1;
  for (const auto& b : bounds) {
    if (b.ElementCount() < 0) throw EVariantError("Invalid variant array bounds");
    count *= b.ElementCount();
    // The limit is checked after each multiply, so the product stays far inside int64_t. An empty
    // dimension (HighBound = LowBound - 1) is allowed and gives zero elements.
    if (count > (int64_t(1) << 31)) throw EVariantError("Variant array too large");
  }
  TVariant v = OfType(static_cast<uint16_t>(varArray | (elementType & varTypeMask)));
  v.FBounds = bounds;
  // Elements of a variant array start empty; other element types start as zero-valued variants of
  // that type.
  v.FItems.assign(static_cast<std::size_t>(count), elementType == varVariant ? TVariant() : OfType(elementType));
  return v;
}

std::size_t TVariant::Offset(const std::vector<int32_t>& indices) const {
  if (!IsArray() || indices.size() != FBounds.size()) throw EVariantError("Variant array index out of bounds");
  std::size_t offset = 0, stride = 1;
  for (std::size_t d = 0; d < FBounds.size(); ++d) {
    const auto& b = FBounds[d];
    if (indices[d] < b.LowBound || indices[d] > b.HighBound) throw EVariantError("Variant array index out of bounds");
    // Example: bounds 0..2 and 1..4 with indices {2, 3} give 2 * 1 + (3 - 1) * 3 = 8.
    offset += static_cast<std::size_t>(indices[d] - b.LowBound) * stride;
    stride *= static_cast<std::size_t>(b.ElementCount());
  }
  return offset;
}

const TVariant& TVariant::Get(const std::vector<int32_t>& indices) const { return FItems[Offset(indices)]; }
void TVariant::Put(const std::vector<int32_t>& indices, const TVariant& value) { FItems[Offset(indices)] = value; }

int RawElementSize(uint16_t elementType) {
  switch (elementType) {
    case varShortInt:
    case varByte: return 1;
    case varSmallint:
    case varBoolean:
    case varWord: return 2;
    case varInteger:
    case varSingle:
    case varLongWord: return 4;
    case varDouble:
    case varCurrency:
    case varDate:
    case varInt64: return 8;
    // Strings, variants and any other code not listed report 0.
    default: return 0;
  }
}

}  // namespace Rtl
