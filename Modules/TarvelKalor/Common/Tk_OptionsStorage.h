#pragma once
// Opens options readers and writers for a file name.
#include <string>

#include "lib/Common/Common.OptionsStorage.h"

namespace Tk_OptionsStorage {

using Common::OptionsStorage::IOptionsReaderPtr;
using Common::OptionsStorage::IOptionsWriterPtr;

class TOptionsStorageFactory {
public:
  TOptionsStorageFactory() = delete;
  static IOptionsReaderPtr CreateReader(const std::string& xmlFileName);
  // In rewrite mode the root section is emptied at once.
  static IOptionsWriterPtr CreateWriter(const std::string& xmlFileName, bool rewriteMode);
};

}  // namespace Tk_OptionsStorage
