#pragma once
// The common properties of a document and their text form: "key=value" lines in the
// system's ANSI code page.
#include <cstdint>
#include <string>

#include "Tk.Types.h"
#include "rtl/Rtl.Streams.h"

namespace Tk::Doc::Properties {

struct TTkDocCommonPropertiesAttribs {
  std::string LocNum, RegNum, ObjName, ConName, StgName, Description, Comment;
};
struct TTkDocCommonPropertiesTotalDetails {
  std::string Pz, Oz, Em, Zm, Mt, Tz, Tm, Nr, Sp;
};
struct TTkDocCommonPropertiesOsDetails {
  std::string Sr, Mr, Ob, Pr;
};
struct TTkDocCommonPropertiesRegionInfo {
  std::string RegionName, ZoneName;
};
struct TTKFXData {
  int32_t Revision = 0;
  bool Crypted = false;
  uint8_t SignType = 0;
};

struct TTkDocCommonProperties {
  Types::TKalorDocumentType DocType = Types::sdtKalor;
  TTkDocCommonPropertiesAttribs Attribs;
  std::string Total;
  TTkDocCommonPropertiesTotalDetails TotalDetails;
  TTkDocCommonPropertiesOsDetails OsDetails;
  TTkDocCommonPropertiesRegionInfo RegionInfo;
  TTKFXData TKFXData;

  static TTkDocCommonProperties Create(Types::TKalorDocumentType docType);
  void Clear();
  // A line for every non-empty value, then "KalorumVersion" (the running program's version).
  void SaveToStream(Rtl::TStream& stream) const;
  // Never fails: missing or unreadable values take their defaults.
  void LoadFromStream(Rtl::TStream& stream);
};

}  // namespace Tk::Doc::Properties
