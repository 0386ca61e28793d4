/*
 * Creates XML-backed options readers and writers for a file. A writer made in rewrite mode starts
 * with its root section already emptied.
 */
#include "Tk_OptionsStorage.h"

#include "lib/Common/Common.OptionsStorage.XML.h"

namespace Tk_OptionsStorage {

using namespace Common::OptionsStorage::XML;

IOptionsReaderPtr TOptionsStorageFactory::CreateReader(const std::string& xmlFileName) {
  return TXmlOptionsReader::Create(xmlFileName);
}

IOptionsWriterPtr TOptionsStorageFactory::CreateWriter(const std::string& xmlFileName, bool rewriteMode) {
  auto writer = TXmlOptionsWriter::Create(xmlFileName);
  if (rewriteMode) writer->ClearSection();
  return writer;
}

}  // namespace Tk_OptionsStorage
