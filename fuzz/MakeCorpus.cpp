// Writes the seed corpus of the fuzz targets with the tests' own container writer.
#include <cstdio>
#include <string>

#include "lib/Common/Common.Filer.h"
#include "lib/Common/Common.Helpers.Classes.h"
#include "lib/NBData/NBData.Region.Types.h"
#include "tests/lib/Common/SimpleDBaseWriter.h"

namespace {
void Save(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}
}  // namespace

int main(int argc, char** argv) {
  using namespace TestSupport;
  if (argc < 5) return 2;
  std::string containers = argv[1], filer = argv[2], infos = argv[3], variants = argv[4];
  {
    auto save = [&](const std::string& name, const Rtl::TVariant& v) {
      Rtl::TMemoryStream s;
      Common::Helpers::Classes::TStreamHelper(s).WriteVariant(v);
      Save(variants + "/" + name, std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size())));
    };
    save("integer", Rtl::TVariant::FromInteger(Rtl::varInteger, 256));
    save("text", Rtl::TVariant::FromOleStr("строка"));
    Rtl::TVariant ints = Rtl::TVariant::CreateArray({{0, 2}, {1, 2}}, Rtl::varInteger);
    save("int-array", ints);
    Rtl::TVariant nested = Rtl::TVariant::CreateArray({{0, 1}}, Rtl::varVariant);
    nested.Put({0}, ints);
    nested.Put({1}, Rtl::TVariant::FromOleStr("z"));
    save("nested", nested);
  }
  {
    NBData::Region::Types::TNB_InfoStruct info;
    info.Code.SetCodeFromParts(77, 12, 3);
    info.Code.Year = NBData::Region::Types::TKalorPriceLevel::spl2001;
    info.RegionName = "Москва";
    info.ReleaseNumber = 7;
    Rtl::TMemoryStream s;
    info.SaveToStream(s);
    std::string full(reinterpret_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
    Save(infos + "/full", full);
    Save(infos + "/short", full.substr(0, 24));
    Save(containers + "/with-info", BuildContainer({5, true, 0, {{"A", "", "x"}, {"Info", "", full}}}));
  }
  Save(containers + "/v4", BuildContainer({4, false, 0, {{"A", "w", "alpha"}, {"Info", "", "info"}}}));
  Save(containers + "/v5", BuildContainer({5, false, 4, {{"A", "w", "alpha"}, {"Info", "", "info"}}}));
  Save(containers + "/v5-sorted", BuildContainer({5, true, 0, {{"a", "", "1"}, {"b", "x", "22"}, {"c", "", ""}}}));
  Save(containers + "/empty", BuildContainer({5, false, 0, {}}));
  Common::Filer::TTkFiler w(new Rtl::TMemoryStream(), true);
  std::string program = "\x0b\x00\x03\x07\x01\x02\x04";
  w.Write(program.data(), static_cast<int64_t>(program.size()));
  w.WriteListBegin();
  w.WriteString("один");
  w.NextListItem();
  w.WriteListEnd();
  w.WriteString("text");
  w.WriteInt32(7);
  w.SetUseUnicodeStrings(true);
  w.WriteString("Жук");
  w.WriteBoolean(true);
  auto& m = static_cast<Rtl::TMemoryStream&>(w.Stream());
  Save(filer + "/mixed", std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size())));
  return 0;
}
