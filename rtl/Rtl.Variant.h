#pragma once
// The platform's variant: a tagged value with the OLE type codes, including arrays.
#include <cstdint>
#include <string>
#include <vector>

namespace Rtl {

constexpr uint16_t varEmpty = 0x0000, varNull = 0x0001, varSmallint = 0x0002, varInteger = 0x0003,
                   varSingle = 0x0004, varDouble = 0x0005, varCurrency = 0x0006, varDate = 0x0007,
                   varOleStr = 0x0008, varDispatch = 0x0009, varError = 0x000A, varBoolean = 0x000B,
                   varVariant = 0x000C, varUnknown = 0x000D, varShortInt = 0x0010, varByte = 0x0011,
                   varWord = 0x0012, varLongWord = 0x0013, varInt64 = 0x0014, varString = 0x0100,
                   varUString = 0x0102, varTypeMask = 0x0FFF, varArray = 0x2000, varByRef = 0x4000;

struct TVarArrayBound {
  int32_t LowBound = 0;
  int32_t HighBound = -1;
  int64_t ElementCount() const { return int64_t(HighBound) - LowBound + 1; }
  friend bool operator==(const TVarArrayBound&, const TVarArrayBound&) = default;
};

class TVariant {
public:
  TVariant() = default;  // empty
  // A value of the given type code with zero data (any code, for the stream format).
  static TVariant OfType(uint16_t varType) { TVariant v; v.FType = varType; return v; }
  static TVariant Null() { return OfType(varNull); }
  static TVariant FromInteger(uint16_t varType, int64_t value);  // 2, 3, 10, 16..20, 6 (raw currency)
  static TVariant FromFloat(uint16_t varType, double value);     // 4, 5, 7
  static TVariant FromBoolean(bool value);
  static TVariant FromOleStr(std::string utf8);    // 8
  static TVariant FromUString(std::string utf8);   // 258
  static TVariant FromAnsiString(std::string bytes);  // 256: 8-bit bytes as they are
  // A new array of `elementType` (varVariant for an array of variants) with zeroed elements.
  static TVariant CreateArray(const std::vector<TVarArrayBound>& bounds, uint16_t elementType);

  uint16_t VarType() const { return FType; }
  bool IsArray() const { return (FType & varArray) != 0; }
  int64_t AsInt64() const { return FInt; }
  double AsDouble() const { return FFloat; }
  bool AsBoolean() const { return FInt != 0; }
  const std::string& AsText() const { return FText; }

  // Arrays: the bounds and the elements by index vector (one index per dimension).
  const std::vector<TVarArrayBound>& Bounds() const { return FBounds; }
  uint16_t ElementType() const { return FType & varTypeMask; }
  int64_t ElementCount() const { return static_cast<int64_t>(FItems.size()); }
  const TVariant& Get(const std::vector<int32_t>& indices) const;
  void Put(const std::vector<int32_t>& indices, const TVariant& value);
  // Elements in the array's storage order: the first dimension varies fastest.
  const std::vector<TVariant>& Storage() const { return FItems; }
  std::vector<TVariant>& Storage() { return FItems; }

  friend bool operator==(const TVariant&, const TVariant&) = default;

private:
  std::size_t Offset(const std::vector<int32_t>& indices) const;

  uint16_t FType = varEmpty;
  int64_t FInt = 0;
  double FFloat = 0;
  std::string FText;
  std::vector<TVarArrayBound> FBounds;
  std::vector<TVariant> FItems;
};

// Size in bytes of one element of an array whose elements are stored as raw memory;
// 0 for element types that are stored as variants.
int RawElementSize(uint16_t elementType);

}  // namespace Rtl
