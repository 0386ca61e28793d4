/*
 * Defines the store-folder override declared in the header.
 */
#include "Platform.Registry.h"

namespace Platform::Registry {

TOverride<std::string> gStoreFolder;

}  // namespace Platform::Registry
