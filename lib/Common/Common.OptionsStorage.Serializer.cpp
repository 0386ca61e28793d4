/*
 * Writes the serializable properties of an object into an options section and reads them back,
 * walking the runtime type description of each value. SerializeObject and DeserializeObject pick
 * properties through IsSerialized and hand each TValue to a recursive writer or reader that
 * switches on the type kind. Scalars become named values of the current section. Arrays and
 * records open a subsection and recurse, so nested data maps onto nested sections. Reading starts
 * from the property's current value, so anything absent from storage keeps what the object already
 * held.
 */
#include "Common.OptionsStorage.Serializer.h"

#include "Common.Attributes.h"
#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Format.h"
#include "rtl/Rtl.StringList.h"

namespace Common::OptionsStorage::Serializer {

using namespace Rtl;
using namespace Rtl::Rtti;

namespace {

bool IsStringKind(TTypeKind k) { return k == tkString || k == tkLString || k == tkWString || k == tkUString; }
bool IsArrayKind(TTypeKind k) { return k == tkArray || k == tkDynArray; }
// Arrays and records get a section of their own. An array of them therefore stores each element
// directly as section ItemN, while each scalar element is wrapped in an ItemN section holding one
// value named Value.
bool IsNested(const TTypeInfo* t) { return IsArrayKind(t->Kind) || t->Kind == tkRecord; }
std::string ItemName(std::size_t i) { return "Item" + std::to_string(i); }

void WriteValue(IOptionsWriter& writer, const std::string& name, const TValue& value) {
  const TTypeInfo* type = value.Type;
  switch (type->Kind) {
    // The default of 0 means a zero integer is not stored. On reading, ValueExists is then false
    // and the property keeps its current value.
    case tkInteger: writer.WriteInteger(name, static_cast<int32_t>(value.Ordinal), 0); break;
    case tkEnumeration:
      // Enumerations are stored by member name, and an ordinal outside EnumNames throws from at().
      writer.WriteString(name, type->EnumNames.at(static_cast<std::size_t>(value.Ordinal)), "");
      break;
    case tkFloat: writer.WriteFloat(name, value.Float, 0); break;
    case tkSet: {
      Assert(type->SetSize <= 4, "Sets wider than 32 bits cannot be stored");
      std::string text;
      const auto& names = type->ElementType->EnumNames;
      // Only the first 32 members are considered. For members A, B, C and bits 0b101 the text is
      // "A,C"; an empty set gives an empty string, which the empty default keeps from being
      // written.
      for (std::size_t i = 0; i < names.size() && i < 32; ++i)
        if ((value.Ordinal >> i) & 1) text += (text.empty() ? "" : ",") + names[i];
      writer.WriteString(name, text, "");
      break;
    }
    case tkArray:
    case tkDynArray: {
      IOptionsWriterPtr section = writer.OpenSubkey(name);
      for (std::size_t i = 0; i < value.Items.size(); ++i) {
        // A dynamic array of integers {5, 7} under name L gives section L with subsections Item0
        // and Item1, holding Value=5 and Value=7.
        if (IsNested(type->ElementType)) WriteValue(*section, ItemName(i), value.Items[i]);
        else WriteValue(*section->OpenSubkey(ItemName(i)), "Value", value.Items[i]);
      }
      break;
    }
    case tkRecord: {
      IOptionsWriterPtr section = writer.OpenSubkey(name);
      std::size_t i = 0;
      // Items holds the property values first and the field values after them, in declaration
      // order; ReadValue walks them in the same order.
      for (const auto& m : type->RecordProperties) WriteValue(*section, m.Name, value.Items.at(i++));
      for (const auto& m : type->RecordFields) WriteValue(*section, m.Name, value.Items.at(i++));
      break;
    }
    default:
      if (IsStringKind(type->Kind)) writer.WriteString(name, value.Text, "");
      break;  // objects, interfaces, 64-bit integers, characters, variants: not stored
  }
}

// Returns a copy of current with the stored data laid over it. Each branch checks for the value or
// section first, so missing data leaves the current value in place.
TValue ReadValue(IOptionsReader& reader, const std::string& name, const TValue& current) {
  const TTypeInfo* type = current.Type;
  TValue result = current;
  switch (type->Kind) {
    case tkInteger:
      if (reader.ValueExists(name)) result.Ordinal = reader.ReadInteger(name, static_cast<int32_t>(current.Ordinal));
      break;
    case tkEnumeration:
      if (reader.ValueExists(name)) {
        std::string text = reader.ReadString(name, "");
        // Names are matched with SameText. An empty or unknown name leaves the ordinal unchanged.
        for (std::size_t i = 0; !text.empty() && i < type->EnumNames.size(); ++i)
          if (SameText(type->EnumNames[i], text)) {
            result.Ordinal = static_cast<int64_t>(i);
            break;
          }
      }
      break;
    case tkFloat:
      if (reader.ValueExists(name)) result.Float = reader.ReadFloat(name, current.Float);
      break;
    case tkSet:
      if (reader.ValueExists(name)) {
        TStringList items;
        // Unknown names in the stored list are skipped. A stored empty string yields an empty set
        // rather than keeping the current one.
        items.SetCommaText(reader.ReadString(name, ""));
        const auto& names = type->ElementType->EnumNames;
        int64_t bits = 0;
        for (int k = 0; k < items.Count(); ++k)
          for (std::size_t i = 0; i < names.size() && i < 32; ++i)
            if (SameText(names[i], items[k])) bits |= int64_t(1) << i;
        result.Ordinal = bits;
      }
      break;
    case tkArray:
    case tkDynArray: {
      IOptionsReaderPtr section = reader.OpenSubkey(name);
      if (section->IsMissing()) break;
      std::vector<TValue> items;
      const TTypeInfo* element = type->ElementType;
      // Elements come in the order the section lists its subsections, not by the number in ItemN,
      // and each starts from the element type's zero value.
      for (const auto& child : section->GetSubkeyNames()) {
        if (IsNested(element)) items.push_back(ReadValue(*section, child, element->Zero()));
        else items.push_back(ReadValue(*section->OpenSubkey(child), "Value", element->Zero()));
      }
      // A fixed-size array is replaced only when the stored element count matches its
      // ElementCount; otherwise the current items stay.
      if (type->Kind == tkArray && static_cast<int64_t>(items.size()) != type->ElementCount) break;
      result.Items = std::move(items);
      break;
    }
    case tkRecord: {
      IOptionsReaderPtr section = reader.OpenSubkey(name);
      if (section->IsMissing()) break;
      std::size_t i = 0;
      for (const auto& m : type->RecordProperties) {
        // Each member is read with its current value as the fallback, so members that are not
        // stored keep their values.
        result.Items.at(i) = ReadValue(*section, m.Name, current.Items.at(i));
        ++i;
      }
      for (const auto& m : type->RecordFields) {
        result.Items.at(i) = ReadValue(*section, m.Name, current.Items.at(i));
        ++i;
      }
      break;
    }
    default:
      if (IsStringKind(type->Kind) && reader.ValueExists(name)) result.Text = reader.ReadString(name, current.Text);
      break;
  }
  return result;
}

}  // namespace

bool TOptionsSerializer::IsSerialized(const TPropertyInfo& property) {
  bool visible = property.Visibility == TVisibility::Public || property.Visibility == TVisibility::Published;
  return visible && property.Writable &&
         !Attributes::FindAttribute<Attributes::TNotSerializeAttribute>(property.Attributes);
}

void TOptionsSerializer::SerializeObject(IOptionsWriter& writer, const TObject& object) {
  for (const TPropertyInfo* p : object.ClassType().GetProperties())
    if (IsSerialized(*p)) WriteValue(writer, p->Name, p->Get(object));
}

void TOptionsSerializer::DeserializeObject(IOptionsReader& reader, TObject& object) {
  // Every serialized property goes back through its setter, even when nothing was stored for it;
  // it then receives the value it already had.
  for (const TPropertyInfo* p : object.ClassType().GetProperties())
    if (IsSerialized(*p)) p->Set(object, ReadValue(reader, p->Name, p->Get(object)));
}

}  // namespace Common::OptionsStorage::Serializer
