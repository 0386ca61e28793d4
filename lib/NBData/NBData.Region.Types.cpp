/*
 * Converts region codes between three forms: a packed integer, a text database code and a file
 * name. It also reads and writes the Info record that describes a database. The integer packs
 * area, identifier and additional code into decimal positions, and the text code puts a
 * price-level digit in front of five zero-padded digits. The Info record is read in sections that
 * later formats append, so a shorter stream leaves the trailing fields at their defaults before
 * the open mask, year and root name are derived from the code.
 */
#include "NBData.Region.Types.h"

#include "lib/Common/Common.Filer.h"
#include "rtl/Rtl.Format.h"

#include <cstdint>
#include <string>

namespace NBData::Region::Types {

using namespace Rtl;
using Common::Filer::TTkFiler;

namespace {
[[noreturn]] void InvalidCode(const std::string& text) {
  throw ERegionCodeError(Format("Некорректный код (%s) базы", {text}));
}
// Case-insensitive test for an "NB" prefix: OR-ing with 0x20 folds only 'N'/'n' to 'n' and 'B'/'b'
// to 'b'.
bool StartsWithNB(const std::string& s) { return s.size() >= 2 && (s[0] | 0x20) == 'n' && (s[1] | 0x20) == 'b'; }
}  // namespace

std::string LevelDigit(TKalorPriceLevel level) {
  static const std::array<const char*, 4> digits{" ", "4", "1", "9"};
  // at() throws std::out_of_range for a level value past the four enumerators.
  return digits.at(static_cast<std::size_t>(level));
}

std::string LevelYearText(TKalorPriceLevel level) {
  static const std::array<const char*, 4> years{"", "1984", "2001", "1991"};
  return years.at(static_cast<std::size_t>(level));
}

int LevelBaseYear(TKalorPriceLevel level) {
  static const std::array<int, 4> years{0, 1984, 2001, 1991};
  return years.at(static_cast<std::size_t>(level));
}

std::string PublisherName(TNBPublisher publisher) {
  static const std::array<const char*, 5> names{"Неизвестен", "Федеральный", "Территориальный", "Отраслевой",
                                                "Индивидуальный"};
  auto i = static_cast<std::size_t>(publisher);
  // Values outside the enumeration fall back to the first name instead of throwing.
  return i < names.size() ? names[i] : names[0];
}

void TNBRegionCode::SetCode(int32_t code) {
  // The check is on the decimal text, sign included, so 123456 is rejected while 99999 and -1234
  // pass.
  if (IntToStr(code).size() > 5) InvalidCode(IntToStr(code));
  Code = code;
}

int32_t TNBRegionCode::MakeIntCode(int area, int id, int addCode) {
  // The identifier part comes from a stored item: a value whose code does not fit is damage.
  const int64_t code = int64_t(area & 0x7F) * 1000 + int64_t(id) * 10 + (addCode & 0xFF);
  // Example: area 12, id 34 and additional code 5 give 12*1000 + 34*10 + 5 = 12345, which
  // AreaCode, IdPart and AddCode split back into 12, 34 and 5. The sum is formed in 64 bits so an
  // oversized id is caught here rather than wrapping.
  if (code < INT32_MIN || code > INT32_MAX) InvalidCode(std::to_string(code));
  return static_cast<int32_t>(code);
}

void TNBRegionCode::SetCodeFromParts(int areaCode, int id, int regionAddCode) {
  Code = MakeIntCode(areaCode, id, regionAddCode);
}

std::string TNBRegionCode::DBCode(const std::string& prefix, const std::string& extention) const {
  if (Code < 0) return {};
  // Example: prefix "NB", level 2001 and code 1234 give "NB101234"; the extension "tkd5" or
  // ".tkd5" makes it "NB101234.tkd5". A negative code gives empty text.
  std::string text = Format("%s%s%.5d", {prefix, LevelDigit(Year), Code});
  if (!Trim(extention).empty()) text += extention.front() == '.' ? extention : "." + extention;
  return text;
}

// The same text with no prefix, parsed as a number, for example 101234.
int32_t TNBRegionCode::IntDBCode() const { return StrToIntDef(DBCode("", ""), 0); }

void TNBRegionCode::SetDBCode(const std::string& dbCode) {
  // Six characters is the minimum: one level digit and five code digits.
  if (dbCode.size() < 6) InvalidCode(dbCode);
  std::string text = StartsWithNB(dbCode) ? dbCode.substr(2) : dbCode;
  if (text.empty()) InvalidCode(dbCode);
  // Only the digits '1' and '4' are accepted here; anything else raises ERegionCodeError.
  if (text[0] == '1') Year = TKalorPriceLevel::spl2001;
  else if (text[0] == '4') Year = TKalorPriceLevel::spl1984;
  else InvalidCode(dbCode);
  // The five digits after the level digit become the code and any trailing text is ignored, so
  // "101234.tkd5" gives 1234.
  Code = StrToInt(text.substr(1, 5));
}

TNBRegionCode TNBRegionCode::FromString(const std::string& dbCode) {
  TNBRegionCode code;
  code.SetDBCode(dbCode);
  return code;
}

// The integer 101234 becomes the text "101234", which gives level 2001 and code 1234.
TNBRegionCode TNBRegionCode::MakeFromFullID(int32_t fullId) { return FromString(IntToStr(fullId)); }

void TNBRegionCode::FillFromFileName(const std::string& fileName) {
  // Only the part after the last backslash is used; a name without one is taken whole.
  std::string name = fileName.substr(fileName.find_last_of('\\') == std::string::npos ? 0 : fileName.find_last_of('\\') + 1);
  if (name.size() < 2) InvalidCode(fileName);
  // For example "NB101234.tkd5" loses its prefix here and then gives level 2001 and code 1234.
  if (StartsWithNB(name)) name = name.substr(2);
  SetDBCode(name);
}

TTKDStreamCodeKind TNBRegionCode::GetTKDCodeKind() const {
  if (Year == TKalorPriceLevel::spl1984) return TTKDStreamCodeKind::sckCompressOnly;
  // At level 2001 the kind depends on the code: zero gives sckGESN and any other code gives
  // sckTER.
  if (Year == TKalorPriceLevel::spl2001) return Code != 0 ? TTKDStreamCodeKind::sckTER : TTKDStreamCodeKind::sckGESN;
  // Levels other than 1984 and 2001 raise EAssertionFailed.
  throw EAssertionFailed(Format("Неожиданный уровень цен (%d) у кода региона %d", {static_cast<int>(Year), Code}));
}

bool TNBRegionCode::IsMTSNCode() const {
  int a = AreaCode();
  return a == 3 || a == 7 || a == 8 || a == 9;
}

int TNBRegionCode::DefaultYearValue() const {
  int a = AreaCode();
  // Areas 7, 8 and 9 at level 2001 default to 1998; every other case uses the level's base year,
  // which is 0 when there is no level.
  if ((a == 7 || a == 8 || a == 9) && Year == TKalorPriceLevel::spl2001) return 1998;
  return LevelBaseYear(Year);
}

std::string TNBRegionCode::DefaultTitle() const { return Format("База (код %d)", {IntDBCode()}); }
std::string TNBRegionCode::DefaultRootName() const { return Format("База %dг.", {DefaultYearValue()}); }
std::string TNBRegionCode::PriceLeveledBaseCaption(TKalorPriceLevel level) {
  return Format("База %sг.", {LevelYearText(level)});
}

std::string TNBRegionCode::DefaultOpenMask() const {
  int area = AreaCode() & 0x7F;
  if (IdPart() != 0) return Format("%.2d%.2d?", {area, IdPart()});
  return Format("%.2d???", {area});
}

void TNB_InfoStruct::LoadFromStream(TStream& stream) {
  *this = TNB_InfoStruct{};
  TTkFiler filer(&stream, false);
  filer.CheckSignature(0xF1);
  filer.Read_Byte();  // the system version is not kept
  // The area is masked to seven bits before it is packed back into the code.
  int area = filer.Read_Byte() & 0x7F;
  int32_t id = filer.ReadInt32();
  int add = filer.Read_Byte();
  Code.SetCodeFromParts(area, id, add);
  RegionName = filer.ReadString();
  uint8_t level = filer.Read_Byte();
  // Unknown level bytes map to splNone rather than failing.
  Code.Year = level <= 3 ? static_cast<TKalorPriceLevel>(level) : TKalorPriceLevel::splNone;
  CreationDate = filer.ReadDbl64();
  Creator = filer.ReadString();
  FComment = filer.ReadString();
  // Each IsEndOfStream test guards a section that a shorter record lacks. Sections are read in
  // order, so a later one is never read without the earlier ones.
  if (!filer.IsEndOfStream()) {
    DistrictName = filer.ReadString();
    DistrictSign = filer.ReadString();
    uint8_t publisher = filer.Read_Byte();
    Publidher = publisher <= 4 ? static_cast<TNBPublisher>(publisher) : TNBPublisher::nbpUnknown;
  }
  if (!filer.IsEndOfStream()) {
    OpenMask = filer.ReadString();
    RootName = filer.ReadString();
    Year = static_cast<uint16_t>(filer.ReadInt16());
  }
  // Defaults are derived after both optional sections so that they see the final code and level;
  // they also replace blank stored values.
  if (Trim(OpenMask).empty()) OpenMask = Code.DefaultOpenMask();
  if (Year == 0) Year = static_cast<uint16_t>(Code.DefaultYearValue());
  if (Trim(RootName).empty()) RootName = Code.DefaultRootName();
  // The release number is the last optional field and is read only when bytes remain.
  if (!filer.IsEndOfStream()) ReleaseNumber = static_cast<uint32_t>(filer.ReadInt32());
}

void TNB_InfoStruct::SaveToStream(TStream& stream) const {
  TTkFiler filer(&stream, false);
  // Every section is written, so a record saved here always loads with all its fields present.
  filer.Write_Byte(0xF1);
  filer.Write_Byte(SysVersion);
  filer.Write_Byte(static_cast<uint8_t>(Code.AreaCode()));
  filer.WriteInt32(Code.IdPart());
  filer.Write_Byte(static_cast<uint8_t>(Code.AddCode()));
  filer.WriteString(RegionName);
  filer.Write_Byte(static_cast<uint8_t>(Code.Year));
  filer.WriteDbl64(CreationDate);
  filer.WriteString(Creator);
  // A blank comment is stored as the default root name, so it never reads back as blank.
  filer.WriteString(Trim(FComment).empty() ? Code.DefaultRootName() : FComment);
  filer.WriteString(DistrictName);
  filer.WriteString(DistrictSign);
  filer.Write_Byte(static_cast<uint8_t>(Publidher));
  filer.WriteString(OpenMask);
  filer.WriteString(RootName);
  filer.WriteInt16(static_cast<int16_t>(Year));
  filer.WriteInt32(static_cast<int32_t>(ReleaseNumber));
}

Common::SysUtils::TSharedPtr<TStringList> TNB_InfoStruct::GetPropsStrings() const {
  Common::SysUtils::TSharedPtr<TStringList> list(new TStringList());
  auto add = [&](const std::string& name, const std::string& value) {
    // Each entry is the name, the list's own separator, then the value, so it reads back as a
    // name-value pair.
    list->Add(name + list->NameValueSeparator + value);
  };
  add("Версия базы", std::to_string(ReleaseNumber));
  add("Регион", RegionName);
  add("Код базы", Code.DBCode("NB", ""));
  add("Издатель", PublisherName(Publidher));
  add("Дата создания", DateToStr(CreationDate));
  add("Тип базы", LevelYearText(Code.Year) + " года");
  add("Округ", DistrictName);
  return list;
}

}  // namespace NBData::Region::Types
