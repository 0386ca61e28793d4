/*
 * Builds the runtime class records of the generic read-only WebDAV connection and of the vendor's
 * connection, which derives from it. The vendor's class is shown under a display name built from
 * the configured vendor domain. The rest of the file adds a vendor connection to a pool and
 * registers its class with the connection factory.
 */
#include "Tk_KalorStorage.WebDAV.h"

#include "lib/Common/Common.Config.h"

namespace Tk_KalorStorage::WebDAV {

using namespace Rtl::Rtti;
using Common::Attributes::TDisplayName;

const TClassInfo& TWebDAVConnection::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TWebDAVConnection>("TWebDAVConnection", &Tk_Storage::Types::TServerConnection::StaticClassInfo()).Build();
  return info;
}

const TClassInfo& TTarvelKalorRuKalorStorage::TConnection::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TConnection>("TConnection", &TWebDAVConnection::StaticClassInfo())
          .Attribute(std::make_shared<TDisplayName>(std::string("Данные с ") + Common::Config::VendorDomain))
          .Build();
  return info;
}

TTarvelKalorRuKalorStorage::TConnection* TTarvelKalorRuKalorStorage::AddConnectionToPool(
    Tk_Storage::ConnectionPool::TConnectionsPool& pool) {
  auto connection = std::make_unique<TConnection>();
  connection->SetCaption(Common::Config::WebStorageHost);
  // The raw pointer is taken before the move hands ownership to the pool, so the caller can still
  // reach the connection while the pool owns and destroys it.
  TConnection* added = connection.get();
  pool.AddConnection(std::move(connection));
  return added;
}

void RegisterUnit() {
  Tk_Storage::Types::TConnectionsFactory::RegisterConnectionClass(
      Tk_Storage::Types::ClassOf<TTarvelKalorRuKalorStorage::TConnection>());
}

}  // namespace Tk_KalorStorage::WebDAV
