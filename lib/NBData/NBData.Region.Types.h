/*
 * Declares the price-level and publisher enumerations with their text helpers, the region-code
 * value type and the Info record. TNBRegionCode holds one packed integer plus a level, and its
 * inline accessors split that integer by decimal position. The Info record embeds one such code.
 */
#pragma once
// Region codes of the normative bases, their price levels and publishers, and the
// description record stored as the "Info" item of every database.
#include <array>
#include <cstdint>
#include <string>

#include "lib/Common/Common.SysUtils.h"
#include "rtl/Rtl.DateTime.h"
#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.StringList.h"
#include "rtl/Rtl.Streams.h"

namespace NBData::Region::Types {

// The enumerator order is the stored level byte and the index into the level text tables, which
// puts 1991 after 2001.
enum class TKalorPriceLevel : uint8_t { splNone, spl1984, spl2001, spl1991 };
using TNBYear = TKalorPriceLevel;
// The order is the stored publisher byte; loading maps bytes above 4 to nbpUnknown.
enum class TNBPublisher : uint8_t { nbpUnknown, nbpFederal, nbpTerritorial, nbpTrade, nbpIndividual };
enum class TTKDStreamCodeKind { sckGESN, sckTER, sckCompressOnly };

// "4" for 1984, "1" for 2001, "9" for 1991, a blank for none.
std::string LevelDigit(TKalorPriceLevel level);
std::string LevelYearText(TKalorPriceLevel level);
int LevelBaseYear(TKalorPriceLevel level);
std::string PublisherName(TNBPublisher publisher);

class ERegionCodeError : public Rtl::Exception {
  using Rtl::Exception::Exception;
};

struct TNBRegionCode {
  int32_t Code = -1;  // negative: no code
  TNBYear Year = TKalorPriceLevel::splNone;

  void SetCode(int32_t code);
  void SetCodeFromParts(int areaCode, int id, int regionAddCode);
  static int32_t MakeIntCode(int area, int id, int addCode);
  // Decimal positions of the packed code: for 12345, AreaCode is 12, District is 345, IdPart is 34
  // and AddCode is 5.
  int AreaCode() const { return Code / 1000; }
  int District() const { return Code % 1000; }
  int AddCode() const { return Code % 10; }
  int IdPart() const { return (Code % 1000) / 10; }
  static int ExtractDistrict(int32_t code) { return code % 1000; }
  static int ExtractAddCode(int32_t code) { return code % 10; }

  std::string DBCode(const std::string& prefix, const std::string& extention) const;
  int32_t IntDBCode() const;
  void SetDBCode(const std::string& dbCode);
  static TNBRegionCode FromString(const std::string& dbCode);
  static TNBRegionCode MakeFromFullID(int32_t fullId);
  void FillFromFileName(const std::string& fileName);
  TTKDStreamCodeKind GetTKDCodeKind() const;
  bool IsMTSNCode() const;
  int DefaultYearValue() const;
  std::string DefaultTitle() const;
  std::string DefaultRootName() const;
  std::string DefaultComment() const { return DefaultRootName(); }
  static std::string PriceLeveledBaseCaption(TKalorPriceLevel priceLevel);
  std::string DefaultOpenMask() const;
  // IsSame compares the numeric database codes, while operator== compares the code and level
  // fields directly.
  bool IsSame(const TNBRegionCode& other) const { return IntDBCode() == other.IntDBCode(); }
  friend bool operator==(const TNBRegionCode& a, const TNBRegionCode& b) { return a.Code == b.Code && a.Year == b.Year; }
};

struct TNB_InfoStruct {
  std::string FComment;
  uint8_t SysVersion = 0;
  TNBRegionCode Code;
  std::string RegionName;
  Rtl::TDateTime CreationDate = 0;
  std::string Creator;
  // Written and read as a single byte.
  TNBPublisher Publidher = TNBPublisher::nbpUnknown;
  std::string DistrictName;
  std::string DistrictSign;
  std::string OpenMask;
  std::string RootName;
  // A zero left after loading is replaced by the code's default year.
  uint16_t Year = 0;
  uint32_t ReleaseNumber = 0;

  void LoadFromStream(Rtl::TStream& stream);
  void SaveToStream(Rtl::TStream& stream) const;
  int32_t FullRegionID() const { return Code.Code; }
  Common::SysUtils::TSharedPtr<Rtl::TStringList> GetPropsStrings() const;
};

}  // namespace NBData::Region::Types
