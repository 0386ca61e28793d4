/*
 * Gives the disk-folder connection its class record, where Address is a published field with a
 * display name, and registers that class with the factory. Connecting creates the folder together
 * with any missing parents.
 */
#include "Tk_Storage.FileSystemConnection.h"

#include "platform/Platform.Files.h"

namespace Tk_Storage::FileSystemConnection {

using namespace Rtl::Rtti;
using Common::Attributes::TDisplayName;

void TCustomFileSystemConnection::Connect(const std::string&, const std::string&) {
  // RaiseLastOSError throws, so a failed folder creation leaves the connection marked as not
  // connected.
  if (!Platform::Files::ForceDirectories(GetAddress())) Rtl::RaiseLastOSError();
  FConnected = true;
}

const TClassInfo& TCustomFileSystemConnection::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TCustomFileSystemConnection>("TCustomFileSystemConnection", &TConnection::StaticClassInfo()).Build();
  return info;
}

const TClassInfo& TFileSystemConnection::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TFileSystemConnection>("TFileSystemConnection", &TCustomFileSystemConnection::StaticClassInfo())
          .Field("Address", &TFileSystemConnection::FAddress, TVisibility::Published,
                 {std::make_shared<TDisplayName>("Папка")})
          .Attribute(std::make_shared<TDisplayName>("Папка"))
          .Build();
  return info;
}

void RegisterUnit() { Types::TConnectionsFactory::RegisterConnectionClass(Types::ClassOf<TFileSystemConnection>()); }

}  // namespace Tk_Storage::FileSystemConnection
