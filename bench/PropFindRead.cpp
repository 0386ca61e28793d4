// Reads a PROPFIND answer file into listing entries, as the storage does with a server's
// answer, and prints how many there were: the peer of "xmllint --noout" in scripts/bench.
#include <cstdio>
#include <string>

#include "lib/Common/Common.Net.WebDAV.h"
#include "rtl/Rtl.Streams.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_propfind <answer.xml>\n");
    return 2;
  }
  Rtl::TMemoryStream stream;
  stream.LoadFromFile(argv[1]);
  const auto document = Common::XMLUtils::LoadXMLStream(stream, "");
  const Common::Net::WebDAV::TPropFind listing(document->DocumentElement());
  long long bytes = 0;
  for (const auto& entry : listing.Entries()) bytes += entry->ContentSize();
  std::printf("%d entries, %lld bytes\n", listing.EntryCount(), bytes);
  return 0;
}
