/*
 * Turns a document's common properties into "key=value" lines and back. SaveToStream writes one
 * CRLF-ended line per non-empty value, writing line breaks in the StgName, Comment and Description
 * text as "#13" and "#10". It converts the whole text from UTF-8 to ANSI before writing it.
 * LoadFromStream clears the record first and then looks up each key by name through a string list,
 * so keys may come in any order and absent ones leave defaults. The program version is read from
 * the executable once per run and reused by every later save.
 */
#include "Tk.Doc.Properties.h"

#include "lib/Common/Common.SysUtils.h"
#include "platform/Platform.Process.h"
#include "rtl/Rtl.Format.h"
#include "rtl/Rtl.StringList.h"
#include "rtl/Rtl.Text.h"

namespace Tk::Doc::Properties {

using namespace Common::SysUtils;

namespace {

// Every occurrence is replaced, not only the first, in both helpers below.
const TReplaceFlags kAll{.ReplaceAll = true};

// Example: "a\r\nb" becomes "a#13#10b", which fits on one "key=value" line so the reader does not
// split it.
std::string EscapeBreaks(const std::string& s) {
  return FastStringReplace(FastStringReplace(s, "\r", "#13", kAll), "\n", "#10", kAll);
}
// Reverses the two replacements, "#13" first: "a#13#10b" gives back "a\r\nb".
std::string UnescapeBreaks(const std::string& s) {
  return FastStringReplace(FastStringReplace(s, "#13", "\r", kAll), "#10", "\n", kAll);
}

// Accepts "True" or "False" in any letter case, or an integer: "2" gives true and "0" gives false.
// Text that is neither, such as "yes" or "", gives false.
bool ReadBool(const std::string& text) {
  if (Rtl::AnsiSameText(text, "True")) return true;
  if (Rtl::AnsiSameText(text, "False")) return false;
  int64_t number = 0;
  return Rtl::TryStrToInt64(text, number) && number != 0;
}

// The running program's file does not change while it runs: read its version once.
std::string ProgramVersion() {
  // A function-local static is initialised on the first call only, so the executable's file is
  // read once per run.
  static const std::string version = [] {
    try {
      return DigitalVersionToString(GetFileDigitalVersion(Platform::Process::ExecutablePath()));
    } catch (const Rtl::Exception&) {
      return DigitalVersionToString({});
    }
  }();
  return version;
}

}  // namespace

TTkDocCommonProperties TTkDocCommonProperties::Create(Types::TKalorDocumentType docType) {
  TTkDocCommonProperties p;
  p.DocType = docType;
  return p;
}

// Assigning a fresh default record resets every field, including DocType to sdtKalor and every
// TKFXData member to zero.
void TTkDocCommonProperties::Clear() { *this = TTkDocCommonProperties{}; }

void TTkDocCommonProperties::SaveToStream(Rtl::TStream& stream) const {
  std::string text;
  auto line = [&](const char* key, const std::string& value) {
    // Empty values produce no line at all, so the reader finds no such key.
    if (!value.empty()) text += std::string(key) + "=" + value + "\r\n";
  };
  line("DocType", Types::DocTypeName(DocType));
  line("Attribs.LocNum", Attribs.LocNum);
  line("Attribs.RegNum", Attribs.RegNum);
  line("Attribs.ObjName", Attribs.ObjName);
  line("Attribs.ConName", Attribs.ConName);
  line("Attribs.StgName", EscapeBreaks(Attribs.StgName));
  line("Attribs.Comment", EscapeBreaks(Attribs.Comment));
  line("Attribs.Description", EscapeBreaks(Attribs.Description));
  line("Total", Total);
  const auto& t = TotalDetails;
  line("TotalDetails.Pz", t.Pz);
  line("TotalDetails.Oz", t.Oz);
  line("TotalDetails.Em", t.Em);
  line("TotalDetails.Zm", t.Zm);
  line("TotalDetails.Mt", t.Mt);
  line("TotalDetails.Tz", t.Tz);
  line("TotalDetails.Tm", t.Tm);
  line("TotalDetails.Nr", t.Nr);
  line("TotalDetails.Sp", t.Sp);
  line("OsDetails.Sr", OsDetails.Sr);
  line("OsDetails.Mr", OsDetails.Mr);
  line("OsDetails.Ob", OsDetails.Ob);
  line("OsDetails.Pr", OsDetails.Pr);
  line("RegionInfo.RegionName", RegionInfo.RegionName);
  line("RegionInfo.ZoneName", RegionInfo.ZoneName);
  // Revision, Crypted and SignType always produce non-empty text, so these three lines appear in
  // every save.
  line("Revision", std::to_string(TKFXData.Revision));
  line("Crypted", TKFXData.Crypted ? "True" : "False");
  line("SignType", std::to_string(TKFXData.SignType));
  line("KalorumVersion", ProgramVersion());
  const std::string bytes = Rtl::Utf8ToAnsi(text);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TTkDocCommonProperties::LoadFromStream(Rtl::TStream& stream) {
  // Clearing first means a key absent from the stream leaves its field at the default rather than
  // at a value from an earlier load.
  Clear();
  Rtl::TStringList lines;
  lines.LoadFromStream(stream);
  auto value = [&](const char* key) { return lines.Values(key); };
  // A missing or unknown type name falls back to sdtKalor.
  DocType = Types::DocTypeFromName(value("DocType")).value_or(Types::sdtKalor);
  Attribs.LocNum = value("Attribs.LocNum");
  Attribs.RegNum = value("Attribs.RegNum");
  Attribs.ObjName = value("Attribs.ObjName");
  Attribs.ConName = value("Attribs.ConName");
  Attribs.StgName = value("Attribs.StgName");
  Attribs.Comment = UnescapeBreaks(value("Attribs.Comment"));
  Attribs.Description = UnescapeBreaks(value("Attribs.Description"));
  Total = value("Total");
  auto& t = TotalDetails;
  t.Pz = value("TotalDetails.Pz");
  t.Oz = value("TotalDetails.Oz");
  t.Em = value("TotalDetails.Em");
  t.Zm = value("TotalDetails.Zm");
  t.Mt = value("TotalDetails.Mt");
  t.Tz = value("TotalDetails.Tz");
  t.Tm = value("TotalDetails.Tm");
  t.Nr = value("TotalDetails.Nr");
  t.Sp = value("TotalDetails.Sp");
  OsDetails.Sr = value("OsDetails.Sr");
  OsDetails.Mr = value("OsDetails.Mr");
  OsDetails.Ob = value("OsDetails.Ob");
  OsDetails.Pr = value("OsDetails.Pr");
  RegionInfo.RegionName = value("RegionInfo.RegionName");
  RegionInfo.ZoneName = value("RegionInfo.ZoneName");
  // A missing or non-numeric revision reads as 1, not as the record's default of 0.
  TKFXData.Revision = Rtl::StrToIntDef(value("Revision"), 1);
  TKFXData.Crypted = ReadBool(value("Crypted"));
  // Only the low byte is kept: "300" gives 44, and a missing value gives 0.
  TKFXData.SignType = static_cast<uint8_t>(Rtl::StrToIntDef(value("SignType"), 0) & 0xFF);
}

}  // namespace Tk::Doc::Properties
