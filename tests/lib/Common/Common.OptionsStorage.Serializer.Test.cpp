#include <gtest/gtest.h>

#include "lib/Common/Common.Attributes.h"
#include "lib/Common/Common.OptionsStorage.Serializer.h"
#include "lib/Common/Common.OptionsStorage.XML.h"
#include "lib/Common/Common.RTTIPropList.h"
#include "platform/Platform.Locale.h"
#include "support/TestSupport.h"

using namespace Common::OptionsStorage;
using namespace Common::OptionsStorage::Serializer;
using namespace Common::Attributes;
using namespace Rtl::Rtti;

namespace {

enum class TKind { First, Second, Third };

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  std::string Label;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

}  // namespace

template <>
struct Rtl::Rtti::TEnumTraits<TKind> {
  static constexpr const char* Name = "TKind";
  static constexpr std::array Names{"First", "Second", "Third"};
};

template <>
struct Rtl::Rtti::TRecordTraits<TPoint> {
  static constexpr const char* Name = "TPoint";
  static void Describe(TRecordBuilder<TPoint>& r) { r.Field("X", &TPoint::X).Field("Y", &TPoint::Y).Field("Label", &TPoint::Label); }
};

namespace {

class TBase : public Rtl::TObject {
public:
  std::string FAddress = "base";
  int32_t FCount = -1;
  std::string FText = "ctor";
  std::string FSecret = "secret";
  std::string FHidden = "hidden";
  double FRatio = 0;
  bool FFlag = false;
  TKind FKind = TKind::First;
  TSet<TKind> FKinds{TKind::Second};
  std::vector<std::string> FExts;
  std::vector<int32_t> FNumbers;
  std::array<int32_t, 3> FTriple{7, 8, 9};
  TPoint FPoint{1, 2, "p"};
  std::vector<TPoint> FPoints;
  int64_t FBig = 42;
  Rtl::TObject* FChild = nullptr;

  std::string GetAddress() const { return FAddress; }
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info =
        TClassBuilder<TBase>("TBase", &ObjectClassInfo())
            .ReadOnly("Address", &TBase::GetAddress)
            .Field("Count", &TBase::FCount, TVisibility::Public)
            .Field("Text", &TBase::FText)
            .Field("Secret", &TBase::FSecret, TVisibility::Published, {std::make_shared<TNotSerializeAttribute>()})
            .Field("Hidden", &TBase::FHidden, TVisibility::Protected)
            .Field("Ratio", &TBase::FRatio)
            .Field("Flag", &TBase::FFlag)
            .Field("Kind", &TBase::FKind)
            .Field("Kinds", &TBase::FKinds)
            .Field("Exts", &TBase::FExts)
            .Field("Numbers", &TBase::FNumbers)
            .Field("Triple", &TBase::FTriple)
            .Field("Point", &TBase::FPoint)
            .Field("Points", &TBase::FPoints)
            .Field("Big", &TBase::FBig)
            .Field("Child", &TBase::FChild)
            .Attribute(std::make_shared<TDisplayName>("Основа"))
            .Build();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

// Redeclares Address as writable.
class TDerived : public TBase {
public:
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info =
        TClassBuilder<TDerived>("TDerived", &TBase::StaticClassInfo()).Field("Address", &TDerived::FAddress).Build();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

struct TFixture : ::testing::Test {
  TestSupport::TTempDir Dir;
  std::string File = Dir.File("Options.xml");
  Platform::Locale::ScopedFormatSettings Pin{Platform::Locale::TFormatSettings{}};

  void Serialize(const Rtl::TObject& object) {
    auto writer = XML::TXmlOptionsWriter::Create(File);
    TOptionsSerializer::SerializeObject(*writer->OpenSubkey("Obj"), object);
    writer->Save();
  }
  IOptionsReaderPtr Section() { return XML::TXmlOptionsReader::Create(File)->OpenSubkey("Obj"); }
  void WriteRaw(const std::string& body) {
    TestSupport::WriteFile(File, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Options><Obj " + body + "</Obj></Options>");
  }
};

}  // namespace

using OptionsSerializer = TFixture;

TEST_F(OptionsSerializer, WritesEachKindAsSpecified) {
  TDerived o;
  o.FAddress = "C:\\Данные";
  o.FCount = 0;
  o.FText = "";
  o.FRatio = 0;
  o.FFlag = true;
  o.FKind = TKind::Second;
  o.FKinds = {TKind::First, TKind::Third};
  o.FExts = {".a", ".b", ".c"};
  o.FNumbers = {0, 5};
  o.FPoints = {{3, 4, "q"}};
  Serialize(o);

  auto s = Section();
  EXPECT_EQ(s->ReadString("Address", ""), "C:\\Данные");  // once, from the writable entry
  EXPECT_FALSE(s->ValueExists("Count"));                   // 0 is not written
  EXPECT_FALSE(s->ValueExists("Text"));                    // nor is an empty string
  EXPECT_FALSE(s->ValueExists("Secret"));
  EXPECT_FALSE(s->ValueExists("Hidden"));
  EXPECT_FALSE(s->ValueExists("Big"));
  EXPECT_FALSE(s->ValueExists("Child"));
  EXPECT_EQ(s->ReadString("Ratio", ""), "0");  // floats are always written
  EXPECT_EQ(s->ReadString("Flag", ""), "True");
  EXPECT_EQ(s->ReadString("Kind", ""), "Second");
  EXPECT_EQ(s->ReadString("Kinds", ""), "First,Third");
  EXPECT_EQ(s->OpenSubkey("Exts")->GetSubkeyNames(), (std::vector<std::string>{"Item0", "Item1", "Item2"}));
  EXPECT_EQ(s->OpenSubkey("Exts\\Item2")->ReadString("Value", ""), ".c");
  EXPECT_FALSE(s->OpenSubkey("Numbers\\Item0")->IsMissing());
  EXPECT_FALSE(s->OpenSubkey("Numbers\\Item0")->ValueExists("Value"));
  EXPECT_EQ(s->OpenSubkey("Numbers\\Item1")->ReadInteger("Value", 0), 5);
  EXPECT_EQ(s->OpenSubkey("Point")->ReadString("Label", ""), "p");
  EXPECT_EQ(s->OpenSubkey("Points\\Item0")->ReadInteger("Y", 0), 4);  // records sit in the Item section itself
  EXPECT_EQ(s->OpenSubkey("Triple")->GetSubkeyNames().size(), 3u);

  TDerived empty;
  empty.FKinds = {};
  auto writer = XML::TXmlOptionsWriter::Create(File);
  TOptionsSerializer::SerializeObject(*writer->OpenSubkey("Empty"), empty);
  writer->Save();
  EXPECT_FALSE(XML::TXmlOptionsReader::Create(File)->OpenSubkey("Empty")->ValueExists("Kinds"));
}

TEST_F(OptionsSerializer, RoundTripsEveryKind) {
  TDerived o;
  o.FAddress = "addr";
  o.FCount = -12;
  o.FText = "текст";
  o.FRatio = 2.5;
  o.FFlag = true;
  o.FKind = TKind::Third;
  o.FKinds = {TKind::First, TKind::Second, TKind::Third};
  o.FExts = {"x"};
  o.FNumbers = {0, 5};
  o.FTriple = {0, 0, 1};
  o.FPoint = {-1, 0, ""};
  o.FPoints = {{1, 1, "a"}, {2, 2, "b"}};
  Serialize(o);
  TDerived back;
  TOptionsSerializer::DeserializeObject(*Section(), back);
  EXPECT_EQ(back.FAddress, "addr");
  EXPECT_EQ(back.FCount, -12);
  EXPECT_EQ(back.FText, "текст");
  EXPECT_EQ(back.FRatio, 2.5);
  EXPECT_TRUE(back.FFlag);
  EXPECT_EQ(back.FKind, TKind::Third);
  EXPECT_EQ(back.FKinds, (TSet<TKind>{TKind::First, TKind::Second, TKind::Third}));
  EXPECT_EQ(back.FExts, std::vector<std::string>{"x"});
  EXPECT_EQ(back.FNumbers, (std::vector<int32_t>{0, 5}));
  EXPECT_EQ(back.FTriple, (std::array<int32_t, 3>{0, 0, 1}));
  EXPECT_EQ(back.FPoint, (TPoint{-1, 2, "p"}));  // Y = 0 and the empty Label are not stored: kept
  EXPECT_EQ(back.FPoints, (std::vector<TPoint>{{1, 1, "a"}, {2, 2, "b"}}));
  EXPECT_EQ(back.FSecret, "secret");
}

TEST_F(OptionsSerializer, MissingOrUnreadableDataKeepsCurrentValues) {
  WriteRaw(
      "Flag=\"yes\" Kind=\"Nothing\" Kinds=\"\" Hidden=\"h\" Secret=\"s\">"
      "<Numbers><A Value=\"3\"/><B/></Numbers>"
      "<Triple><Item0 Value=\"1\"/></Triple>"
      "<Point X=\"10\"/>");
  TDerived o;
  o.FFlag = true;
  TOptionsSerializer::DeserializeObject(*Section(), o);
  EXPECT_EQ(o.FCount, -1);
  EXPECT_EQ(o.FText, "ctor");
  EXPECT_TRUE(o.FFlag);                                       // "yes" is no member name
  EXPECT_EQ(o.FKind, TKind::First);                           // nor is "Nothing"
  EXPECT_TRUE(o.FKinds.Empty());                              // an empty text is the empty set
  EXPECT_EQ(o.FHidden, "hidden");                             // protected
  EXPECT_EQ(o.FSecret, "secret");                             // not serialized
  EXPECT_EQ(o.FNumbers, (std::vector<int32_t>{3, 0}));        // any child names, in order
  EXPECT_EQ(o.FTriple, (std::array<int32_t, 3>{7, 8, 9}));    // wrong count: kept
  EXPECT_EQ(o.FPoint, (TPoint{10, 2, "p"}));                  // missing members keep theirs
}

TEST_F(OptionsSerializer, WordsAndSetsIgnoreCase) {
  WriteRaw("Flag=\"tRUE\" Kind=\"third\" Kinds=' second, \"FIRST\" unknown'>");
  TDerived o;
  TOptionsSerializer::DeserializeObject(*Section(), o);
  EXPECT_TRUE(o.FFlag);
  EXPECT_EQ(o.FKind, TKind::Third);
  EXPECT_EQ(o.FKinds, (TSet<TKind>{TKind::First, TKind::Second}));
}

namespace {
void MarkedMethod() {}
void PlainMethod() {}

class TAnnotated : public TBase {
public:
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info =
        TClassBuilder<TAnnotated>("TAnnotated", &TBase::StaticClassInfo())
            .Method("Marked", reinterpret_cast<const void*>(&MarkedMethod), {std::make_shared<TDisplayName>("метод")})
            .Method("Plain", reinterpret_cast<const void*>(&PlainMethod))
            .Build();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }
};
}  // namespace

TEST(AttributeLookup, OnlyTheClassesOwnAttributesCount) {
  EXPECT_EQ(TDisplayName::GetValue(&TBase::StaticClassInfo(), "def"), "Основа");
  EXPECT_EQ(TDisplayName::GetValue(&TDerived::StaticClassInfo(), "def"), "def");  // the ancestor's does not count
  EXPECT_EQ(TCustomAttribute<std::string>::GetValueOf<TCustomAttribute<std::string>>(&TBase::StaticClassInfo(), ""),
            "Основа");  // a derived attribute class is found by its base
  try {
    TDisplayName::GetValue(&TDerived::StaticClassInfo());
    FAIL() << "no error";
  } catch (const EAttributeError& e) {
    EXPECT_STREQ(e.what(), "Чтение аттрибутов: Аттрибут класса \"TDisplayName\" не найден");
  }
  EXPECT_THROW(TDisplayName::GetValue(nullptr, "x"), EAttributeError);
  TAnnotated object;
  EXPECT_EQ(TDisplayName::GetValue(TMethod{reinterpret_cast<const void*>(&MarkedMethod), &object}, "d"), "метод");
  EXPECT_EQ(TDisplayName::GetValue(TMethod{reinterpret_cast<const void*>(&PlainMethod), &object}, "d"), "d");
  EXPECT_EQ(TDisplayName::ValueOrDefault(nullptr, "none"), "none");
}

TEST(AttributeLookup, ErrorMessagesCarryThePrefixOnce) {
  EXPECT_STREQ(EAttributeError::RttiNotPresented().what(), "Чтение аттрибутов: Отсутствует RTTI");
  EXPECT_STREQ(EAttributeError("Чтение аттрибутов: уже").what(), "Чтение аттрибутов: уже");
  EXPECT_STREQ(EAttributeError::PropWithAttrNotFound("TA", "TB").what(),
               "Чтение аттрибутов: Не удалось найти свойство экземпляра класса TA, помеченное аттрибутом TB");
}

TEST(EnumNames, EnumerationsAndSets) {
  Rtl::TStringList names;
  Common::RTTIPropList::GetEnumNames(TTypeOf<TSet<TKind>>::Info(), names);
  ASSERT_EQ(names.Count(), 3);
  EXPECT_EQ(names[2], "Third");
  EXPECT_EQ(Rtl::TStringList::ObjectToInt(names.Objects(2)), 2);
  Common::RTTIPropList::GetEnumNames(TTypeOf<bool>::Info(), names);
  EXPECT_EQ(names[3], "False");
  EXPECT_THROW(Common::RTTIPropList::GetEnumNames(TTypeOf<int32_t>::Info(), names), Rtl::EAssertionFailed);
}
