#pragma once
// Data-source connections: the kinds of data they hold, the connection base classes, the
// location of a place inside a connection and the registry of connection classes.
#include <memory>
#include <string>
#include <vector>

#include "lib/Common/Common.Attributes.h"
#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Object.h"
#include "rtl/Rtl.Rtti.h"

namespace Tk_Storage::Types {

enum class TStorageKind { Kalor, NormBase, FormTemplate, DocTemplate };

}  // namespace Tk_Storage::Types

template <>
struct Rtl::Rtti::TEnumTraits<Tk_Storage::Types::TStorageKind> {
  static constexpr const char* Name = "TStorageKind";
  static constexpr std::array Names{"Kalor", "NormBase", "FormTemplate", "DocTemplate"};
};

namespace Tk_Storage::Types {

using TStorageKinds = Rtl::Rtti::TSet<TStorageKind>;
inline TStorageKinds AllStorageKinds() {
  return {TStorageKind::Kalor, TStorageKind::NormBase, TStorageKind::FormTemplate, TStorageKind::DocTemplate};
}

// Connecting through this class needs a login dialog.
class TLoginDlgRequiredAttribute : public Common::Attributes::TAttributeClass<TLoginDlgRequiredAttribute, bool> {
public:
  using TAttributeClass::TAttributeClass;
};

class TConnection;

// A class reference of a connection class: answers the class operations and creates
// instances. One per class (see ClassOf).
class TConnectionClass {
public:
  virtual ~TConnectionClass() = default;
  virtual std::unique_ptr<TConnection> Create() const = 0;
  virtual const Rtl::Rtti::TClassInfo& Info() const = 0;
  virtual std::string ClassID() const = 0;
  virtual TStorageKinds SupportedKinds() const = 0;
  virtual bool IsInternal() const = 0;
  virtual bool IsValidServer(const std::string& address) const = 0;
  // The class's own attributes (those of ancestors do not count).
  bool LoginDlgRequired() const;
  std::string DisplayName() const;
  bool SupportsKalor() const { return SupportedKinds().Contains(TStorageKind::Kalor); }
  bool SupportsNormBases() const { return SupportedKinds().Contains(TStorageKind::NormBase); }
};

// The place inside a data source.
struct TDocumentLocation {
  std::string ConnectionClassId;
  std::string BaseAddress;
  std::string LocalPath;

  static TDocumentLocation Make(std::string connectionClassId, std::string baseAddress, std::string localPath);
  std::string ToString() const;
  static TDocumentLocation FromString(std::string_view s);
  bool IsEqual(const TDocumentLocation& other, bool asInternal) const;
  // Internal connection classes compare without their base address.
  friend bool operator==(const TDocumentLocation& a, const TDocumentLocation& b);
  bool IsEmpty() const { return ConnectionClassId.empty() || LocalPath.empty(); }
  std::string FullPath() const;
};

class TConnection : public Rtl::TObject {
public:
  ~TConnection() override = default;

  // The class reference of the object's class.
  virtual const TConnectionClass& Class() const = 0;
  virtual bool GetConnected() const = 0;
  virtual std::string GetAddress() const = 0;
  virtual void Connect(const std::string& login, const std::string& password) = 0;
  virtual void Disconnect() = 0;
  virtual bool CanUseRecycleBin() const { return false; }

  // Class operations of the base class (concrete classes hide them with their own).
  static bool IsInternal() { return false; }
  static bool IsValidServer(const std::string&) { return false; }

  std::string ClassID() const { return Class().ClassID(); }
  TStorageKinds GetUsages() const;
  void SetUsages(TStorageKinds value);
  TDocumentLocation Location() const;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string value) { FCaption = std::move(value); }
  const std::string& InstanceUID() const { return FInstanceUID; }
  const std::string& Description() const { return FDescription; }
  bool UseRecycleBin() const { return FUseRecycleBin; }

  static const Rtl::Rtti::TClassInfo& StaticClassInfo();
  const Rtl::Rtti::TClassInfo& ClassType() const override { return Class().Info(); }

  std::string FCaption;
  TStorageKinds FUsages;
  std::string FInstanceUID;
  std::string FDescription;
  const Rtl::Rtti::TClassInfo* FExceptionClass = nullptr;
  std::string FExceptionMessage;
  bool FUseRecycleBin = false;

protected:
  TConnection();
};

// A connection to a server: its address is set by the user.
class TServerConnection : public TConnection {
public:
  virtual void SetAddress(std::string value) = 0;
  static const Rtl::Rtti::TClassInfo& StaticClassInfo();
};

// The class reference of the connection class C, which provides the static operations
// StaticClassInfo, ClassID and SupportedKinds (and may hide IsInternal, IsValidServer).
template <class C>
class TConnectionClassOf final : public TConnectionClass {
public:
  std::unique_ptr<TConnection> Create() const override { return std::make_unique<C>(); }
  const Rtl::Rtti::TClassInfo& Info() const override { return C::StaticClassInfo(); }
  std::string ClassID() const override { return C::ClassID(); }
  TStorageKinds SupportedKinds() const override { return C::SupportedKinds(); }
  bool IsInternal() const override { return C::IsInternal(); }
  bool IsValidServer(const std::string& address) const override { return C::IsValidServer(address); }
};

template <class C>
const TConnectionClass& ClassOf() {
  static const TConnectionClassOf<C> reference;
  return reference;
}

// The registry of connection classes by class identifier.
class TConnectionsFactory {
public:
  TConnectionsFactory() = delete;

  class Exception : public Rtl::Exception {
  public:
    using Rtl::Exception::Exception;
    static Exception ClassIDNotFound(const std::string& classID);
  };

  static void RegisterConnectionClass(const TConnectionClass& item);
  static std::vector<const TConnectionClass*> ConnectionClasses();
  // None (or the error, when asked) for an identifier that is not registered (exact text).
  static const TConnectionClass* FindByClassID(const std::string& classID, bool raiseIfNotFound);
  // Whether the identifier belongs to a registered internal class (letter case ignored).
  static bool IsInternalClassID(const std::string& classID);
};

}  // namespace Tk_Storage::Types
