/*
 * Describes C++ types at run time so generic code can read and write values without knowing their
 * types. TTypeOf<T> maps each C++ type to one static TTypeInfo and converts values to and from the
 * tagged TValue. TRecordBuilder and TClassBuilder fill record and class descriptions with getter
 * and setter closures, and TSet stores enumeration sets as a bit mask. Each TTypeInfo is built
 * once in a function-local static and handed out by reference, so its address stays stable.
 * Enumerations and records need TEnumTraits or TRecordTraits specialisations visible wherever
 * TTypeOf is used on them.
 */
#pragma once
// The type description the reflection-driven code walks at run time: kinds, enumeration
// names, properties with visibility, writability and attributes, record members. Each
// class declares its own next to it with TClassBuilder; nothing is generated.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Rtl.Object.h"

namespace Rtl {

class TObject;

namespace Rtti {

enum class TTypeKind {
  tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod, tkWChar,
  tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64, tkDynArray, tkUString,
  tkClassRef, tkPointer, tkProcedure
};
using enum TTypeKind;

enum class TVisibility { Private, Protected, Public, Published };

// The root of the attribute classes.
class TAttribute : public TObject {};
using TAttributes = std::vector<std::shared_ptr<const TAttribute>>;

struct TTypeInfo;

// A tagged value: a type and its data.
struct TValue {
  // TTypeOf builds values by aggregate initialisation as {type, ordinal, float, text}, so
  // reordering these members would move data into the wrong slot. Ordinal carries integers,
  // characters, booleans, enumerations and sets, Float carries floats, Text carries strings, and
  // Items carries arrays and records.
  const TTypeInfo* Type = nullptr;
  int64_t Ordinal = 0;  // integers, enumeration ordinals, set bits, characters
  double Float = 0;
  std::string Text;
  std::vector<TValue> Items;  // array elements; record members (properties, then fields)
};

// Get and Set take an untyped pointer to the record; the builder's closures cast it back to the
// described record type, so they must only receive an object of that type.
struct TMemberInfo {
  std::string Name;
  const TTypeInfo* Type = nullptr;
  std::function<TValue(const void* record)> Get;
  std::function<void(void* record, const TValue&)> Set;
};

// Also built by aggregate initialisation as {Kind, Name, EnumNames}; Boolean, for example, is
// {tkEnumeration, "Boolean", {"False", "True"}}. The first three members must keep this order.
struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  std::string Name;
  std::vector<std::string> EnumNames;       // enumerations (ordinal order)
  const TTypeInfo* ElementType = nullptr;   // sets: the element enumeration; arrays: the element type
  // Computed as the name count rounded up to whole bytes: an enumeration with 9 names gives (9 +
  // 7) / 8 = 2.
  int SetSize = 0;                          // sets: bytes of storage
  // Zero() pushes this many element zero values for tkArray; dynamic arrays leave it 0.
  int64_t ElementCount = 0;                 // static arrays: the total element count
  std::vector<TMemberInfo> RecordProperties;
  std::vector<TMemberInfo> RecordFields;
  // The zero value of the type.
  TValue Zero() const;
};

// Writable is true for Field properties and for Property with a non-null setter. Set stays empty
// otherwise, so callers must check Writable before calling it.
struct TPropertyInfo {
  std::string Name;
  TVisibility Visibility = TVisibility::Published;
  const TTypeInfo* Type = nullptr;
  bool Writable = false;
  std::function<TValue(const TObject&)> Get;
  std::function<void(TObject&, const TValue&)> Set;
  TAttributes Attributes;
};

struct TMethodInfo {
  std::string Name;
  const void* Code = nullptr;  // the method's identity
  TAttributes Attributes;
};

// A bound method: its code and its object.
struct TMethod {
  const void* Code = nullptr;
  const TObject* Data = nullptr;
};

// Parent links form the chain that GetProperties, GetMethods and InheritsFrom walk, and a null
// Parent ends it. The Declared lists hold only what this class itself adds.
class TClassInfo {
public:
  std::string Name;
  const TClassInfo* Parent = nullptr;
  std::vector<TPropertyInfo> DeclaredProperties;
  TAttributes DeclaredAttributes;
  std::vector<TMethodInfo> DeclaredMethods;

  // Own properties first, then the parent's, up to the root.
  std::vector<const TPropertyInfo*> GetProperties() const;
  // Same order as GetProperties: this class's entries first, then each ancestor's. Names are not
  // deduplicated, so a name redeclared in a subclass appears once per level.
  std::vector<const TMethodInfo*> GetMethods() const;
  // True for the class itself too, because the walk starts at this.
  bool InheritsFrom(const TClassInfo& other) const;
};

// The description of TObject itself.
const TClassInfo& ObjectClassInfo();

// Enumerations declare their member names by specialising TEnumTraits:
//   template <> struct Rtl::Rtti::TEnumTraits<TColour> {
//     static constexpr const char* Name = "TColour";
//     static constexpr std::array Names{"Red", "Green"};
//   };
template <class E>
struct TEnumTraits;

// A set of up to 32 members of the enumeration E.
template <class E>
class TSet {
public:
  TSet() = default;
  TSet(std::initializer_list<E> members) {
    for (E m : members) Include(m);
  }
  // Takes the mask as is, with no check that bits beyond the enumeration's member count are clear.
  // TTypeOf<TSet> uses it to rebuild a set from TValue::Ordinal.
  static TSet FromBits(uint32_t bits) {
    TSet s;
    s.FBits = bits;
    return s;
  }
  // Each member sets bit 1 << ordinal, so ordinals must lie in 0..31. For example, {Red, Blue}
  // with ordinals 0 and 2 stores 0b101 = 5.
  void Include(E m) { FBits |= uint32_t(1) << static_cast<int>(m); }
  void Exclude(E m) { FBits &= ~(uint32_t(1) << static_cast<int>(m)); }
  bool Contains(E m) const { return (FBits >> static_cast<int>(m)) & 1; }
  bool Empty() const { return FBits == 0; }
  uint32_t Bits() const { return FBits; }
  friend bool operator==(const TSet&, const TSet&) = default;

private:
  uint32_t FBits = 0;
};

// Records declare their members by specialising TRecordTraits with
//   static void Describe(TRecordBuilder<R>& r) { r.Field("X", &R::X); ... }
template <class R>
struct TRecordTraits;
template <class R>
class TRecordBuilder;

// TTypeOf<T>: the description of a C++ type and its conversion to and from TValue.
template <class T, class = void>
struct TTypeOf {
  // Kinds the reflection carries but the program does not convert (objects, pointers...).
  static const TTypeInfo& Info() {
    static const TTypeInfo info = [] {
      TTypeInfo t;
      // Any pointer type is reported as tkClass and anything else as tkUnknown, both named
      // "unknown".
      t.Kind = std::is_pointer_v<T> ? tkClass : tkUnknown;
      t.Name = "unknown";
      return t;
    }();
    return info;
  }
  static TValue ToValue(const T&) { return TValue{&Info()}; }
  // Returns current unchanged, so writing a value to a member of an unconverted kind leaves that
  // member as it was.
  static T FromValue(const TValue&, const T& current) { return current; }
};

// Covers integral types of at most 4 bytes except bool, char and char16_t, all reported as
// "Integer". They are narrowed back by static_cast, so an Ordinal of 300 read into a uint8_t gives
// 44.
template <class T>
struct TTypeOf<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 4 &&
                                   !std::is_same_v<T, char> && !std::is_same_v<T, char16_t>>> {
  static const TTypeInfo& Info() {
    static const TTypeInfo info{tkInteger, "Integer"};
    return info;
  }
  static TValue ToValue(const T& v) { return TValue{&Info(), static_cast<int64_t>(v)}; }
  static T FromValue(const TValue& v, const T&) { return static_cast<T>(v.Ordinal); }
};

// Any 8-byte integral type, signed or unsigned, is reported as Int64. A uint64_t above INT64_MAX
// is stored as a negative Ordinal and comes back unchanged through the two casts.
template <class T>
struct TTypeOf<T, std::enable_if_t<std::is_integral_v<T> && sizeof(T) == 8>> {
  static const TTypeInfo& Info() {
    static const TTypeInfo info{tkInt64, "Int64"};
    return info;
  }
  static TValue ToValue(const T& v) { return TValue{&Info(), static_cast<int64_t>(v)}; }
  static T FromValue(const TValue& v, const T&) { return static_cast<T>(v.Ordinal); }
};

template <>
struct TTypeOf<char> {
  static const TTypeInfo& Info() {
    static const TTypeInfo info{tkChar, "AnsiChar"};
    return info;
  }
  // Going through unsigned char makes bytes above 127 give ordinals 128..255 instead of negative
  // numbers.
  static TValue ToValue(const char& v) { return TValue{&Info(), static_cast<unsigned char>(v)}; }
  static char FromValue(const TValue& v, const char&) { return static_cast<char>(v.Ordinal); }
};

template <>
struct TTypeOf<bool> {
  static const TTypeInfo& Info() {
    static const TTypeInfo info{tkEnumeration, "Boolean", {"False", "True"}};
    return info;
  }
  static TValue ToValue(const bool& v) { return TValue{&Info(), v ? 1 : 0}; }
  // Any nonzero Ordinal reads back as true.
  static bool FromValue(const TValue& v, const bool&) { return v.Ordinal != 0; }
};

template <class T>
struct TTypeOf<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static const TTypeInfo& Info() {
    static const TTypeInfo info{tkFloat, "Double"};
    return info;
  }
  // Ordinal stays 0 and the number travels in Float as a double, so long double members may lose
  // precision.
  static TValue ToValue(const T& v) { return TValue{&Info(), 0, static_cast<double>(v)}; }
  static T FromValue(const TValue& v, const T&) { return static_cast<T>(v.Float); }
};

template <>
struct TTypeOf<std::string> {
  static const TTypeInfo& Info() {
    static const TTypeInfo info{tkUString, "string"};
    return info;
  }
  static TValue ToValue(const std::string& v) { return TValue{&Info(), 0, 0, v}; }
  static std::string FromValue(const TValue& v, const std::string&) { return v.Text; }
};

template <class E>
struct TTypeOf<E, std::enable_if_t<std::is_enum_v<E>>> {
  static const TTypeInfo& Info() {
    static const TTypeInfo info = [] {
      // TEnumTraits<E> must be specialised before the first use. Names are copied in order, so
      // Names[i] must name the enumerator whose value is i.
      TTypeInfo t{tkEnumeration, TEnumTraits<E>::Name};
      for (const char* n : TEnumTraits<E>::Names) t.EnumNames.push_back(n);
      return t;
    }();
    return info;
  }
  static TValue ToValue(const E& v) { return TValue{&Info(), static_cast<int64_t>(v)}; }
  // No range check: an Ordinal with no matching name still converts to an E value.
  static E FromValue(const TValue& v, const E&) { return static_cast<E>(v.Ordinal); }
};

template <class E>
struct TTypeOf<TSet<E>> {
  static const TTypeInfo& Info() {
    static const TTypeInfo info = [] {
      TTypeInfo t{tkSet, std::string("set of ") + TEnumTraits<E>::Name};
      t.ElementType = &TTypeOf<E>::Info();
      // The size follows the name count, while TSet itself always stores a 32-bit mask.
      t.SetSize = static_cast<int>((TEnumTraits<E>::Names.size() + 7) / 8);
      return t;
    }();
    return info;
  }
  static TValue ToValue(const TSet<E>& v) { return TValue{&Info(), v.Bits()}; }
  // Only the low 32 bits of Ordinal are kept.
  static TSet<E> FromValue(const TValue& v, const TSet<E>&) { return TSet<E>::FromBits(static_cast<uint32_t>(v.Ordinal)); }
};

template <class T>
struct TTypeOf<std::vector<T>> {
  static const TTypeInfo& Info() {
    static const TTypeInfo info = [] {
      // The name is built from the element's, so std::vector<int> becomes "array of Integer".
      TTypeInfo t{tkDynArray, "array of " + TTypeOf<T>::Info().Name};
      t.ElementType = &TTypeOf<T>::Info();
      return t;
    }();
    return info;
  }
  static TValue ToValue(const std::vector<T>& v) {
    TValue r{&Info()};
    for (const auto& e : v) r.Items.push_back(TTypeOf<T>::ToValue(e));
    return r;
  }
  static std::vector<T> FromValue(const TValue& v, const std::vector<T>&) {
    std::vector<T> r;
    // Each element converts against a default T, so elements of unconverted kinds come back
    // default-constructed. The result has exactly as many elements as v.Items.
    for (const auto& e : v.Items) r.push_back(TTypeOf<T>::FromValue(e, T{}));
    return r;
  }
};

template <class T, std::size_t N>
struct TTypeOf<std::array<T, N>> {
  static const TTypeInfo& Info() {
    static const TTypeInfo info = [] {
      // std::array<double, 3>, for example, is named "array[3] of Double".
      TTypeInfo t{tkArray, "array[" + std::to_string(N) + "] of " + TTypeOf<T>::Info().Name};
      t.ElementType = &TTypeOf<T>::Info();
      t.ElementCount = N;
      return t;
    }();
    return info;
  }
  static TValue ToValue(const std::array<T, N>& v) {
    TValue r{&Info()};
    for (const auto& e : v) r.Items.push_back(TTypeOf<T>::ToValue(e));
    return r;
  }
  static std::array<T, N> FromValue(const TValue& v, const std::array<T, N>& current) {
    // A length mismatch discards the whole input and keeps current, unlike std::vector, which
    // takes the new length.
    if (v.Items.size() != N) return current;
    std::array<T, N> r{};
    for (std::size_t i = 0; i < N; ++i) r[i] = TTypeOf<T>::FromValue(v.Items[i], T{});
    return r;
  }
};

template <class R>
class TRecordBuilder {
public:
  // Holds a reference to info, so the builder must not outlive the TTypeInfo it fills. The record
  // TTypeOf uses it only inside its initialiser lambda.
  explicit TRecordBuilder(TTypeInfo& info) : FInfo(info) {}
  template <class T>
  TRecordBuilder& Field(std::string name, T R::*field) {
    // Fields are appended in call order, which becomes their position in TValue::Items after all
    // properties.
    FInfo.RecordFields.push_back(Member(std::move(name), field));
    return *this;
  }
  // A record property backed by a getter and a setter.
  template <class T>
  TRecordBuilder& Property(std::string name, T (R::*getter)() const, void (R::*setter)(T)) {
    TMemberInfo m{std::move(name), &TTypeOf<std::decay_t<T>>::Info()};
    m.Get = [getter](const void* r) { return TTypeOf<std::decay_t<T>>::ToValue((static_cast<const R*>(r)->*getter)()); };
    // Set hands FromValue the getter's current value, so for unconverted kinds the setter receives
    // what it already held.
    m.Set = [getter, setter](void* r, const TValue& v) {
      auto* rec = static_cast<R*>(r);
      (rec->*setter)(TTypeOf<std::decay_t<T>>::FromValue(v, (rec->*getter)()));
    };
    FInfo.RecordProperties.push_back(std::move(m));
    return *this;
  }

private:
  template <class T>
  static TMemberInfo Member(std::string name, T R::*field) {
    TMemberInfo m{std::move(name), &TTypeOf<T>::Info()};
    m.Get = [field](const void* r) { return TTypeOf<T>::ToValue(static_cast<const R*>(r)->*field); };
    m.Set = [field](void* r, const TValue& v) {
      auto* rec = static_cast<R*>(r);
      // The field's current value is passed in, so kinds TTypeOf does not convert write back what
      // was there.
      rec->*field = TTypeOf<T>::FromValue(v, rec->*field);
    };
    return m;
  }
  TTypeInfo& FInfo;
};

// Chosen for a class with a complete TRecordTraits specialisation, which must supply Name and
// Describe. For other classes the sizeof fails in substitution and this candidate drops out.
template <class R>
struct TTypeOf<R, std::enable_if_t<std::is_class_v<R> && sizeof(TRecordTraits<R>) != 0>> {
  static const TTypeInfo& Info() {
    static const TTypeInfo info = [] {
      TTypeInfo t{tkRecord, TRecordTraits<R>::Name};
      TRecordBuilder<R> builder(t);
      TRecordTraits<R>::Describe(builder);
      return t;
    }();
    return info;
  }
  static TValue ToValue(const R& v) {
    TValue r{&Info()};
    for (const auto& m : Info().RecordProperties) r.Items.push_back(m.Get(&v));
    for (const auto& m : Info().RecordFields) r.Items.push_back(m.Get(&v));
    return r;
  }
  static R FromValue(const TValue& v, const R& current) {
    // Starting from current lets members beyond the supplied items keep their values. Items are
    // consumed by position, properties first and then fields, so a shorter list updates only the
    // leading members and extra items are ignored.
    R r = current;
    std::size_t i = 0;
    for (const auto& m : Info().RecordProperties)
      if (i < v.Items.size()) m.Set(&r, v.Items[i++]);
    for (const auto& m : Info().RecordFields)
      if (i < v.Items.size()) m.Set(&r, v.Items[i++]);
    return r;
  }
};

// Builds the description of class C (derived from TObject):
//   static const TClassInfo info = TClassBuilder<TMy>("TMy", &TParent::StaticClassInfo())
//       .Field("Name", &TMy::FName).ReadOnly("Id", &TMy::GetId).Build();
template <class C>
class TClassBuilder {
public:
  // A null parent ends the ancestry chain at this class.
  TClassBuilder(std::string name, const TClassInfo* parent) {
    FInfo.Name = std::move(name);
    FInfo.Parent = parent;
  }
  // A read/write property over a field.
  template <class T, class B>
  TClassBuilder& Field(std::string name, T B::*field, TVisibility visibility = TVisibility::Published,
                       TAttributes attributes = {}) {
    // B may be an ancestor, but Get and Set cast the TObject to C, so they must only be called on
    // objects whose dynamic type is C or derived from it.
    static_assert(std::is_base_of_v<B, C>, "the field must belong to the class or an ancestor");
    TPropertyInfo p = Make<T>(std::move(name), visibility, std::move(attributes));
    p.Writable = true;
    p.Get = [field](const TObject& o) { return TTypeOf<T>::ToValue(static_cast<const C&>(o).*field); };
    p.Set = [field](TObject& o, const TValue& v) {
      auto& self = static_cast<C&>(o);
      self.*field = TTypeOf<T>::FromValue(v, self.*field);
    };
    FInfo.DeclaredProperties.push_back(std::move(p));
    return *this;
  }
  // A property with a getter and (when writable) a setter.
  template <class T, class B, class S = B>
  TClassBuilder& Property(std::string name, T (B::*getter)() const, void (S::*setter)(T),
                          TVisibility visibility = TVisibility::Published, TAttributes attributes = {}) {
    static_assert(std::is_base_of_v<B, C> && std::is_base_of_v<S, C>, "accessors of the class or an ancestor");
    using V = std::decay_t<T>;
    TPropertyInfo p = Make<V>(std::move(name), visibility, std::move(attributes));
    // A null setter, as ReadOnly passes, leaves Set empty and Writable false.
    p.Writable = setter != nullptr;
    p.Get = [getter](const TObject& o) { return TTypeOf<V>::ToValue((static_cast<const C&>(o).*getter)()); };
    if (setter)
      p.Set = [getter, setter](TObject& o, const TValue& v) {
        auto& self = static_cast<C&>(o);
        (self.*setter)(TTypeOf<V>::FromValue(v, (self.*getter)()));
      };
    FInfo.DeclaredProperties.push_back(std::move(p));
    return *this;
  }
  template <class T, class B>
  TClassBuilder& ReadOnly(std::string name, T (B::*getter)() const, TVisibility visibility = TVisibility::Published,
                          TAttributes attributes = {}) {
    // S is fixed to B so the null pointer has a concrete member-pointer type to convert to.
    return Property<T, B, B>(std::move(name), getter, nullptr, visibility, std::move(attributes));
  }
  TClassBuilder& Attribute(std::shared_ptr<const TAttribute> attribute) {
    FInfo.DeclaredAttributes.push_back(std::move(attribute));
    return *this;
  }
  TClassBuilder& Method(std::string name, const void* code, TAttributes attributes = {}) {
    FInfo.DeclaredMethods.push_back(TMethodInfo{std::move(name), code, std::move(attributes)});
    return *this;
  }
  // Moves FInfo out, so call it once, after all members are added.
  TClassInfo Build() { return std::move(FInfo); }

private:
  template <class T>
  static TPropertyInfo Make(std::string name, TVisibility visibility, TAttributes attributes) {
    TPropertyInfo p;
    p.Name = std::move(name);
    p.Visibility = visibility;
    // Every property of the same C++ type points at the one static TTypeInfo.
    p.Type = &TTypeOf<T>::Info();
    p.Attributes = std::move(attributes);
    return p;
  }
  TClassInfo FInfo;
};

}  // namespace Rtti
}  // namespace Rtl
