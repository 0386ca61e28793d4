#include <gtest/gtest.h>

#include "lib/Common/Common.Filer.h"
#include "lib/NBData/NBData.Region.Types.h"
#include "platform/Platform.Locale.h"
#include "rtl/Rtl.DateTime.h"

using namespace NBData::Region::Types;
using L = TKalorPriceLevel;

namespace {
TNBRegionCode Code(L level, int32_t code) {
  TNBRegionCode c;
  c.Year = level;
  c.Code = code;
  return c;
}
std::string Error(const std::function<void()>& f) {
  try {
    f();
  } catch (const Rtl::Exception& e) {
    return e.ClassName() + ": " + e.Message();
  }
  return "no error";
}
}  // namespace

TEST(RegionCode, PartsAndTexts) {
  TNBRegionCode c;
  c.SetCodeFromParts(77, 12, 3);
  EXPECT_EQ(c.Code, 77123);
  EXPECT_EQ(c.AreaCode(), 77);
  EXPECT_EQ(c.District(), 123);
  EXPECT_EQ(c.AddCode(), 3);
  EXPECT_EQ(c.IdPart(), 12);
  EXPECT_EQ(TNBRegionCode::MakeIntCode(200, 1, 300), (200 & 0x7F) * 1000 + 10 + (300 & 0xFF));
  // A stored identifier part whose code does not fit in 32 bits is refused, not wrapped.
  EXPECT_EQ(TNBRegionCode::MakeIntCode(0, -214748364, 0), -2147483640);
  EXPECT_THROW(TNBRegionCode::MakeIntCode(127, 214748364, 255), ERegionCodeError);
  EXPECT_THROW(TNBRegionCode::MakeIntCode(0, INT32_MIN, 0), ERegionCodeError);
  c.Year = L::spl2001;
  EXPECT_EQ(c.DBCode("NB", "tkd5"), "NB177123.tkd5");
  EXPECT_EQ(c.DBCode("NB", ".tkd5"), "NB177123.tkd5");
  EXPECT_EQ(c.DBCode("", " "), "177123");
  EXPECT_EQ(c.IntDBCode(), 177123);
  EXPECT_EQ(c.DefaultTitle(), "База (код 177123)");
  EXPECT_EQ(c.DefaultOpenMask(), "7712?");
  EXPECT_EQ(c.GetTKDCodeKind(), TTKDStreamCodeKind::sckTER);
  TNBRegionCode old = Code(L::spl1984, 5000);
  EXPECT_EQ(old.DefaultOpenMask(), "05???");
  EXPECT_EQ(old.DefaultRootName(), "База 1984г.");
  EXPECT_EQ(old.GetTKDCodeKind(), TTKDStreamCodeKind::sckCompressOnly);
  EXPECT_EQ(Code(L::spl2001, 0).GetTKDCodeKind(), TTKDStreamCodeKind::sckGESN);
  EXPECT_EQ(Error([] { Code(L::spl1991, 7).GetTKDCodeKind(); }),
            "EAssertionFailed: Неожиданный уровень цен (3) у кода региона 7");
  EXPECT_EQ(Code(L::spl2001, 8000).DefaultYearValue(), 1998);
  EXPECT_EQ(Code(L::spl2001, 10000).DefaultYearValue(), 2001);
  EXPECT_EQ(Code(L::spl1991, 8000).DefaultYearValue(), 1991);
  EXPECT_EQ(Code(L::splNone, 1).DefaultYearValue(), 0);
  EXPECT_EQ(TNBRegionCode::PriceLeveledBaseCaption(L::spl2001), "База 2001г.");
  EXPECT_TRUE(Code(L::spl2001, 9001).IsMTSNCode());
  EXPECT_FALSE(Code(L::spl2001, 10001).IsMTSNCode());
  EXPECT_EQ(Code(L::spl2001, -1).DBCode("NB", "x"), "");
  EXPECT_TRUE(Code(L::spl2001, 5).IsSame(TNBRegionCode::FromString("100005")));
  EXPECT_FALSE(Code(L::spl2001, 5) == Code(L::spl1984, 5));
}

TEST(RegionCode, ParsingCodeTextsAndFileNames) {
  for (const char* text : {"NB100123", "nb100123", "100123"}) {
    TNBRegionCode c = TNBRegionCode::FromString(text);
    EXPECT_EQ(c.Year, L::spl2001) << text;
    EXPECT_EQ(c.Code, 123) << text;
  }
  TNBRegionCode f;
  f.FillFromFileName("C:\\Kalor\\DBase\\nb400042.tkd5");
  EXPECT_EQ(f.Year, L::spl1984);
  EXPECT_EQ(f.Code, 42);
  EXPECT_EQ(TNBRegionCode::MakeFromFullID(177123).Code, 77123);
  EXPECT_EQ(Error([] { TNBRegionCode::FromString("900001"); }), "ERegionCodeError: Некорректный код (900001) базы");
  EXPECT_EQ(Error([] { TNBRegionCode::FromString("10012"); }), "ERegionCodeError: Некорректный код (10012) базы");
  EXPECT_EQ(Error([] { TNBRegionCode().FillFromFileName("C:\\x\\n"); }), "ERegionCodeError: Некорректный код (C:\\x\\n) базы");
  EXPECT_EQ(Error([] { TNBRegionCode::FromString("1ab001"); }), "EConvertError: 'ab001' is not a valid integer value");
  TNBRegionCode c;
  EXPECT_EQ(Error([&] { c.SetCode(123456); }), "ERegionCodeError: Некорректный код (123456) базы");
  c.SetCode(99999);
  EXPECT_EQ(c.Code, 99999);
}

TEST(InfoStruct, RoundTripAndProperties) {
  Platform::Locale::ScopedFormatSettings pin(Platform::Locale::TFormatSettings{});
  TNB_InfoStruct info;
  info.SysVersion = 2;
  info.Code.SetCodeFromParts(77, 12, 3);
  info.Code.Year = L::spl2001;
  info.RegionName = "Москва";
  info.CreationDate = Rtl::EncodeDate(2015, 3, 1);
  info.Creator = "Центр";
  info.DistrictName = "ЦАО";
  info.DistrictSign = "Ц";
  info.Publidher = TNBPublisher::nbpTerritorial;
  info.OpenMask = "77???";
  info.RootName = "Корень";
  info.Year = 2001;
  info.ReleaseNumber = 42;
  Rtl::TMemoryStream s;
  info.SaveToStream(s);
  s.SetPosition(0);
  TNB_InfoStruct back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.Code, info.Code);
  EXPECT_EQ(back.RegionName, "Москва");
  EXPECT_EQ(back.FComment, "База 2001г.");  // a blank comment is stored as the default root name
  EXPECT_EQ(back.Publidher, TNBPublisher::nbpTerritorial);
  EXPECT_EQ(back.OpenMask, "77???");
  EXPECT_EQ(back.ReleaseNumber, 42u);
  EXPECT_EQ(back.SysVersion, 0);  // read and dropped
  auto props = back.GetPropsStrings();
  EXPECT_EQ(props->Values("Код базы"), "NB177123");
  EXPECT_EQ(props->Values("Издатель"), "Территориальный");
  EXPECT_EQ(props->Values("Дата создания"), "01.03.2015");
  EXPECT_EQ(props->Values("Тип базы"), "2001 года");
  EXPECT_EQ(props->Values("Версия базы"), "42");
}

TEST(InfoStruct, ItemsThatEndEarly) {
  // Fields 1 to 10 only: the optional groups keep their defaults.
  Common::Filer::TTkFiler w(new Rtl::TMemoryStream(), true);
  w.Write_Byte(0xF1);
  w.Write_Byte(1);
  w.Write_Byte(0x80 | 8);  // only the low 7 bits of the area count
  w.WriteInt32(0);
  w.Write_Byte(0);
  w.WriteString("Регион");
  w.Write_Byte(2);
  w.WriteDbl64(0);
  w.WriteString("");
  w.WriteString("Комментарий");
  w.SetPosition(0);
  TNB_InfoStruct info;
  info.DistrictName = "stale";
  info.LoadFromStream(w.Stream());
  EXPECT_EQ(info.Code.Code, 8000);
  EXPECT_EQ(info.DistrictName, "");
  EXPECT_EQ(info.Publidher, TNBPublisher::nbpUnknown);
  EXPECT_EQ(info.OpenMask, "08???");
  EXPECT_EQ(info.RootName, "База 1998г.");
  EXPECT_EQ(info.Year, 1998);
  EXPECT_EQ(info.ReleaseNumber, 0u);

  Rtl::TStringStream wrongSignature(std::string("\xF2\x00", 2));
  EXPECT_THROW(info.LoadFromStream(wrongSignature), Common::Filer::ETarvelFilerInvalidSignature);
  Rtl::TStringStream cut(std::string("\xF1\x01\x05", 3));
  EXPECT_THROW(info.LoadFromStream(cut), Rtl::EReadError);
}
