#pragma once
// String helpers, the path-joining rule, file version information, special folders, the
// ISO 8601 reader, owning holders, the nullable value and the enumeration converter.
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Rtl.DateTime.h"
#include "rtl/Rtl.Encoding.h"
#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Rtti.h"
#include "rtl/Rtl.StringList.h"

namespace Common::SysUtils {

struct TDigitalFileVersionInfo {
  int32_t Major = 0;
  int32_t Minor = 0;
  int32_t Release = 0;
  int32_t Build = 0;
  // Field by field in this order.
  friend auto operator<=>(const TDigitalFileVersionInfo&, const TDigitalFileVersionInfo&) = default;
};

struct TFileVersionInfo {
  std::string CompanyName;
  std::string FileDescription;
  std::string FileVersion;
  std::string InternalName;
  std::string LegalCopyRight;
  std::string LegalTradeMark;
  std::string OriginalFileName;
  std::string ProductName;
  std::string ProductVersion;
  TDigitalFileVersionInfo DigitalFileVersion;
  std::string Comments;
  Rtl::TDateTime ModifiedDate = 0;
  int32_t FileSize = 0;
  std::string LanguageInfo;
  int32_t CRC = 0;  // never filled
};

// A failed platform call; the message is the system's error text.
class EAPICallError : public Rtl::Exception {
  using Rtl::Exception::Exception;
};

// Owning holders ---------------------------------------------------------------------

// Hands out the object it owns; the object is freed with the last reference.
class IObjectDestroyer {
public:
  virtual ~IObjectDestroyer() = default;
  virtual Rtl::TObject* GetObject() const = 0;
};

class TObjectDestroyer final : public IObjectDestroyer {
public:
  explicit TObjectDestroyer(Rtl::TObject* object) : FObject(object) {}
  ~TObjectDestroyer() override { Rtl::TObject::Free(FObject); }
  TObjectDestroyer(const TObjectDestroyer&) = delete;
  TObjectDestroyer& operator=(const TObjectDestroyer&) = delete;
  Rtl::TObject* GetObject() const override { return FObject; }

  Rtl::TObject* FObject;
};

// A new destroyer owning the object (none for no object is still a destroyer).
std::shared_ptr<IObjectDestroyer> CreateObjectDestroyer(Rtl::TObject* object);
// Every object's AutoDestroy: a destroyer owning it.
inline std::shared_ptr<IObjectDestroyer> AutoDestroy(Rtl::TObject* object) { return CreateObjectDestroyer(object); }

// An object of class T held through a shared destroyer: copies share it, and the object
// is freed when the last copy goes.
template <class T>
struct TSharedPtr {
  TObjectDestroyer* FDestroyerObj = nullptr;
  std::shared_ptr<IObjectDestroyer> FDestroyer;

  TSharedPtr() = default;
  explicit TSharedPtr(T* object) { Assign(object); }
  static TSharedPtr Create(T* object) { return TSharedPtr(object); }
  TSharedPtr& operator=(T* object) {
    Assign(object);
    return *this;
  }

  T* Value() const { return FDestroyerObj ? static_cast<T*>(FDestroyerObj->FObject) : nullptr; }
  T* operator->() const { return Value(); }
  // Gives the object up: no copy frees it any more.
  T* Release() {
    if (!FDestroyerObj) return nullptr;
    T* object = static_cast<T*>(FDestroyerObj->FObject);
    FDestroyerObj->FObject = nullptr;
    FDestroyerObj = nullptr;
    FDestroyer.reset();
    return object;
  }
  std::string ToString() const { return Value() ? Value()->ToString() : "null"; }

private:
  void Assign(T* object) {
    if (!object) {
      FDestroyerObj = nullptr;
      FDestroyer.reset();
      return;
    }
    auto destroyer = std::make_shared<TObjectDestroyer>(object);
    FDestroyerObj = destroyer.get();
    FDestroyer = std::move(destroyer);
  }
};

// Nullable values and enumerations ----------------------------------------------------

template <class T>
struct TNullable {
  struct TNull {};

  T FValue{};
  bool FHasValue = false;  // a zeroed record has no value

  TNullable() = default;
  TNullable(const T& value) : FValue(value), FHasValue(true) {}
  TNullable(TNull) {}
  bool HasValue() const { return FHasValue; }
  const T& Value() const {
    if (!FHasValue) throw Rtl::EInvalidOperation("Nullable has no value");
    return FValue;
  }
  T GetValueOrDefault(const T& def = T{}) const { return FHasValue ? FValue : def; }
  friend bool operator==(const TNullable& a, const TNullable& b) {
    return a.FHasValue == b.FHasValue && (!a.FHasValue || a.FValue == b.FValue);
  }
};

// Enumerations are described by Rtl::Rtti::TEnumTraits (their member names).
struct TEnum {
  template <class E>
  static TNullable<E> FromInteger(int64_t value) {
    if (value < 0 || value >= static_cast<int64_t>(Rtl::Rtti::TEnumTraits<E>::Names.size())) return {};
    return TNullable<E>(static_cast<E>(value));
  }
};

// Strings -----------------------------------------------------------------------------

class TStringUtils {
public:
  TStringUtils() = delete;
  static std::string Join(const std::vector<std::string>& list, std::string_view delimiter);
  static std::string Join(const Rtl::TStringList& list, std::string_view delimiter);
  static std::string Join(const std::vector<std::string>& list, int index, int count, std::string_view delimiter);
  static bool CharIsNumeric(char c, bool includeMinus);
  static bool CharIsNumeric(char16_t c, bool includeMinus);
  // Counts UTF-16 units (text form, char16_t filler) or bytes (single-byte form).
  static std::string AddLeadingChars(const std::string& s, int resLength, char16_t charForAdd);
  static std::string AddLeadingChars(const std::string& s, int resLength, char charForAdd);
  static std::string DropLastChar(const std::string& s, char32_t lastChar);
  static std::string DropFirstChar(const std::string& s, char32_t firstChar);
  static std::string DropFirstStr(const std::string& s, std::string_view firstStr);
  static std::string AddFirstStr(const std::string& s, std::string_view firstStr);
  static std::string AddLastChar(const std::string& s, char32_t lastChar);
  // Single-byte texts from the OEM code page to the ANSI one and back.
  static std::string OemToCharA(std::string_view oemBytes);
  static std::string CharToOemA(std::string_view ansiBytes);
};

// Exactly one separator between non-empty parts.
std::string CombinePath(std::string_view first, std::string_view second, char separator);
std::string CombinePaths(const std::vector<std::string>& parts, char separator);

// File versions -----------------------------------------------------------------------

bool ReadFileVersionInfo(const std::string& fileName, TFileVersionInfo& info);
TDigitalFileVersionInfo GetFileDigitalVersion(const std::string& fileName);
std::string DigitalVersionToString(const TDigitalFileVersionInfo& version);
int32_t PackDigitalVersion(const TDigitalFileVersionInfo& version);

// Folders -----------------------------------------------------------------------------

bool GetSpecialFolderPath(int folderId, std::string& path);
std::string GetSpecialFolder(int folderId);
std::string GetMyDocumentsFolder();
std::string GetCommonAppDataFolder();
std::string GetAppDataFolder();
std::string GetTempFolder();
// The path with the platform's delimiter at its end (an existing "/" also counts).
std::string IncludeTrailingPathDelimiter(const std::string& path);

// Misc --------------------------------------------------------------------------------

bool IsEmptyStr(std::string_view s, bool trim);
int IndexOfStr(std::string_view s, const std::vector<std::string>& list, bool caseSensitive);
int PosText(std::string_view subText, std::string_view text);

struct TReplaceFlags {
  bool ReplaceAll = false;
  bool IgnoreCase = false;
};
std::string FastStringReplace(const std::string& s, std::string_view oldPattern, std::string_view newPattern,
                              TReplaceFlags flags);

std::string NewGUIDString(bool withBraces);
// The full names of the files in `folder` matching `mask` (and in its subfolders when asked).
std::unique_ptr<Rtl::TStringList> FindFilesToList(const std::string& folder, const std::string& mask,
                                                  bool includeSubfolders);
// The shared Windows-1251 encoding, made on first use.
const Rtl::TEncoding& GetWin1251Encoding();

bool TryParseISODateTime(std::string_view text, Rtl::TDateTime& value);
Rtl::TDateTime ParseISODateTimeDef(std::string_view text, Rtl::TDateTime def);

}  // namespace Common::SysUtils
