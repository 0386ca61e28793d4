/*
 * Lists WebDAV collections and turns each PROPFIND answer entry into typed fields. ExecutePropFind
 * sends the request through the WinInet web client into a size-limited memory stream, parses the
 * XML and checks that its root is a DAV multistatus. TPropFind then builds one TPropFindEntry for
 * each d:response element. Each entry reads the entry's href, last-modified date, content length,
 * status and collection flag. Every XPath query uses the DAV namespace bound to the prefix d.
 */
#include "Common.Net.WebDAV.h"

#include <cstdlib>

#include "Common.Net.WinInet.h"
#include "Common.Net.h"
#include "Common.SysUtils.h"

namespace Common::Net::WebDAV {

namespace {

constexpr std::string_view kDav = "xmlns:d=\"DAV:\"";

// Gives an empty string when the query matches nothing, so absent optional properties read as
// empty.
std::string TextOf(const XMLUtils::IXMLNode& node, std::string_view query) {
  const auto found = XMLUtils::SelectNode(node, query, kDav);
  return found ? XMLUtils::GetNodeText(found, "") : std::string();
}

// "Mon, 14 Dec 2026 11:00:00 GMT" as "2026-12-14T11:00:00"; empty when it is not that form.
std::string Rfc1123AsIso(std::string_view text) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Wdy, DD Mon YYYY HH:MM:SS GMT
  if (text.size() != 29 || text[3] != ',' || text[4] != ' ' || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
    return {};
  int month = 0;
  for (int m = 0; m < 12; ++m)
    if (text.substr(8, 3) == kMonths[m]) month = m + 1;
  auto digits = [&](std::size_t at, std::size_t n) {
    for (std::size_t i = at; i < at + n; ++i)
      if (text[i] < '0' || text[i] > '9') return false;
    return true;
  };
  if (!month || !digits(5, 2) || !digits(12, 4) || !digits(17, 2) || !digits(20, 2) || !digits(23, 2)) return {};
  // Pads a single-digit month to two digits, so month 2 becomes "02".
  const std::string two = month < 10 ? "0" + std::to_string(month) : std::to_string(month);
  return std::string(text.substr(12, 4)) + "-" + two + "-" + std::string(text.substr(5, 2)) + "T" +
         std::string(text.substr(17, 8));
}

}  // namespace

Rtl::TDateTime ParseModifiedDate(std::string_view text, Rtl::TDateTime def) {
  if (const std::string iso = Rfc1123AsIso(text); !iso.empty()) return SysUtils::ParseISODateTimeDef(iso, def);
  // A trailing 'Z' is replaced with an explicit +00:00 offset before the ISO reader sees the text.
  if (!text.empty() && text.back() == 'Z') {
    std::string utc(text.substr(0, text.size() - 1));
    return SysUtils::ParseISODateTimeDef(utc + "+00:00", def);
  }
  return SysUtils::ParseISODateTimeDef(text, def);
}

TPropFindEntry::TPropFindEntry(const XMLUtils::IXMLNode& responseXML) : FXML(responseXML) {
  FUrl = XMLUtils::GetNodeText(XMLUtils::SelectExistingNode(responseXML, "d:href", kDav), "");
  // Only a present d:getlastmodified is parsed; an unreadable one gives 0, as does an absent one
  // through the field's default.
  if (XMLUtils::SelectNode(responseXML, "d:propstat/d:prop/d:getlastmodified", kDav))
    FChangeDate = ParseModifiedDate(TextOf(responseXML, "d:propstat/d:prop/d:getlastmodified"), 0);
  const std::string length = TextOf(responseXML, "d:propstat/d:prop/d:getcontentlength");
  char* end = nullptr;
  // An empty text leaves end null and gives 0. Text with anything after the digits, such as
  // "12ab", also gives 0 because end then does not point at the terminator.
  const long long size = length.empty() ? 0 : std::strtoll(length.c_str(), &end, 10);
  FContentSize = end && *end == '\0' ? size : 0;
  FStatus = TextOf(responseXML, "d:propstat/d:status");
  FIsContainer = static_cast<bool>(XMLUtils::SelectNode(responseXML, "d:propstat/d:prop/d:resourcetype/d:collection", kDav));
  // The trailing slash of a collection's href is dropped first, so ".../docs/" gives the name
  // "docs".
  FEntryName = PercentDecode(ExtractUriFileName(SysUtils::TStringUtils::DropLastChar(FUrl, U'/')));
}

TPropFind::TPropFind(const XMLUtils::IXMLNode& response) : FXML(response) {
  for (const auto& node : XMLUtils::SelectNodes(response, "//d:response", kDav))
    FEntries.push_back(std::make_unique<TPropFindEntry>(node));
}

std::unique_ptr<TPropFind> ExecutePropFind(const std::string& url) {
  WinInet::TWinInetWebClient client;
  // Without a depth Apache refuses, and a server that takes the default lists the whole tree.
  client.Headers["Depth"] = "1";
  WinInet::TLimitedMemoryStream answer(WinInet::MaxAnswerInMemory);
  // The answer goes into a memory stream capped at MaxAnswerInMemory, so an oversized listing
  // fails while it is still being received.
  client.SendRequest(url, "PROPFIND", nullptr, &answer);
  // A redirect is not followed for PROPFIND: the listing is of another address.
  if (client.ResponseStatusCode >= 300 && client.ResponseStatusCode <= 399)
    throw WinInet::EHttpStatusException(client.ResponseStatusCode, client.ResponseStatusText, client.RequestHeaders, "");
  // The stream is rewound so the XML parser reads the answer from its start.
  answer.SetPosition(0);
  XMLUtils::IXMLDocument document = XMLUtils::LoadXMLStream(answer, "");
  XMLUtils::IXMLNode root = document->DocumentElement();
  if (!root || !XMLUtils::SelectNode(root, "self::d:multistatus", kDav))
    throw XMLUtils::EInvalidXMLData("Ответ сервера на PROPFIND не является списком WebDAV (d:multistatus)");
  return std::make_unique<TPropFind>(root);
}

}  // namespace Common::Net::WebDAV
