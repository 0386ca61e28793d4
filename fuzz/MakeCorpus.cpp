// Writes the seed corpus of the fuzz targets with the tests' own container writer.
#include <cstdio>
#include <string>

#include "lib/Common/Common.Filer.h"
#include "lib/Common/Common.Helpers.Classes.h"
#include "lib/NBData/NBData.Region.Types.h"
#include "tests/lib/Common/SimpleDBaseWriter.h"

namespace {
// Writes the bytes unchanged; if the file cannot be opened the seed is skipped silently, so a
// missing folder only leaves its seeds out.
void Save(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}
}  // namespace

int main(int argc, char** argv) {
  using namespace TestSupport;
  // Six output folders in order: containers, filer programs, Info items, variants, PROPFIND
  // answers, document properties; with fewer arguments nothing is written and the exit code is 2.
  if (argc < 7) return 2;
  std::string containers = argv[1], filer = argv[2], infos = argv[3], variants = argv[4], propfinds = argv[5],
              docProperties = argv[6];
  // Document properties as the client writes them (ANSI, CR LF), and one with a byte-order mark.
  Save(docProperties + "/full",
       "DocType=sdtObjKalor\r\nAttribs.LocNum=12\r\nAttribs.ObjName=\xCE\xE1\xFA\xE5\xEA\xF2\r\n"
       "Attribs.StgName=a#13#10b\r\nAttribs.Comment=line#13#10next\r\nTotal=1 234,56\r\nTotalDetails.Pz=1\r\n"
       "OsDetails.Sr=2\r\nRegionInfo.RegionName=R\r\nRevision=3\r\nCrypted=True\r\nSignType=1\r\n"
       "KalorumVersion=7.0.1.12\r\n");
  // Compared with the full seed this one adds a UTF-8 byte-order mark and uses LF-only line ends,
  // a lower-case key and the values -1 and x.
  Save(docProperties + "/bom", "\xEF\xBB\xBF" "doctype=SDTCENNIK\nCrypted=-1\nRevision=x\n");
  // PROPFIND answers as Apache sends them.
  const std::string multistatus = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\" "
                                  "xmlns:k=\"urn:kalor\">";
  // One collection and one file; the file's second propstat has a 404 status, and the two
  // modification dates use different text formats.
  Save(propfinds + "/listing",
       multistatus +
           "<D:response><D:href>/dav/%D0%A1%D0%BC%D0%B5%D1%82%D1%8B/</D:href><D:propstat><D:prop><D:resourcetype>"
           "<D:collection/></D:resourcetype><D:getlastmodified>Mon, 14 Dec 2026 11:00:00 GMT</D:getlastmodified>"
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
           "<D:response><D:href>/dav/a%20b.tkd</D:href><D:propstat><D:prop><D:getcontentlength>1234</D:getcontentlength>"
           "<k:KalorDocType>3</k:KalorDocType><D:getlastmodified>2026-12-14T11:00:00Z</D:getlastmodified></D:prop>"
           "<D:status>HTTP/1.1 200 OK</D:status></D:propstat><D:propstat><D:prop><D:displayname/></D:prop>"
           "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response></D:multistatus>");
  // A multistatus with no response at all.
  Save(propfinds + "/empty", multistatus + "</D:multistatus>");
  {
    // Each variant seed is exactly the stream helper's own encoding of one value.
    auto save = [&](const std::string& name, const Rtl::TVariant& v) {
      Rtl::TMemoryStream s;
      Common::Helpers::Classes::TStreamHelper(s).WriteVariant(v);
      Save(variants + "/" + name, std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size())));
    };
    save("integer", Rtl::TVariant::FromInteger(Rtl::varInteger, 256));
    save("text", Rtl::TVariant::FromOleStr("строка"));
    Rtl::TVariant ints = Rtl::TVariant::CreateArray({{0, 2}, {1, 2}}, Rtl::varInteger);
    save("int-array", ints);
    // The integer array is put inside a variant array next to a string, so the reader must handle
    // an array nested in an array.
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
    // The first 24 bytes of the same item, a cut-off Info.
    Save(infos + "/short", full.substr(0, 24));
    // The container fuzzer looks up "Info" by name, so this seed lets that lookup reach real Info
    // bytes.
    Save(containers + "/with-info", BuildContainer({5, true, 0, {{"A", "", "x"}, {"Info", "", full}}}));
  }
  // Both of these container seeds also hold an "Info" item for the same lookup.
  Save(containers + "/v4", BuildContainer({4, false, 0, {{"A", "w", "alpha"}, {"Info", "", "info"}}}));
  Save(containers + "/v5", BuildContainer({5, false, 4, {{"A", "w", "alpha"}, {"Info", "", "info"}}}));
  Save(containers + "/v5-sorted", BuildContainer({5, true, 0, {{"a", "", "1"}, {"b", "x", "22"}, {"c", "", ""}}}));
  // A container with no items.
  Save(containers + "/empty", BuildContainer({5, false, 0, {}}));
  Common::Filer::TTkFiler w(new Rtl::TMemoryStream(), true);
  // The filer fuzzer takes the first 16 bytes of its input as operations, so bytes written ahead
  // of the data end up read as operations.
  std::string program = "\x0b\x00\x03\x07\x01\x02\x04";
  w.Write(program.data(), static_cast<int64_t>(program.size()));
  w.WriteListBegin();
  w.WriteString("один");
  w.NextListItem();
  w.WriteListEnd();
  w.WriteString("text");
  w.WriteInt32(7);
  // Switching here puts both string forms in one seed: "text" before the switch, "Жук" after it.
  w.SetUseUnicodeStrings(true);
  w.WriteString("Жук");
  w.WriteBoolean(true);
  // The filer was given a memory stream above, so this cast reaches the written bytes.
  auto& m = static_cast<Rtl::TMemoryStream&>(w.Stream());
  Save(filer + "/mixed", std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size())));
  return 0;
}
