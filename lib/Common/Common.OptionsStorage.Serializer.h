#pragma once
// Stores an object's properties in an options section and reads them back, driven by the
// type description of its class.
#include "Common.OptionsStorage.h"
#include "rtl/Rtl.Object.h"
#include "rtl/Rtl.Rtti.h"

namespace Common::OptionsStorage::Serializer {

class TOptionsSerializer {
public:
  TOptionsSerializer() = delete;
  static void SerializeObject(IOptionsWriter& writer, const Rtl::TObject& object);
  static void DeserializeObject(IOptionsReader& reader, Rtl::TObject& object);
  // Public and published, writable, and without TNotSerializeAttribute.
  static bool IsSerialized(const Rtl::Rtti::TPropertyInfo& property);
};

}  // namespace Common::OptionsStorage::Serializer
