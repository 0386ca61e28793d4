#pragma once
// A WebDAV collection's listing: the entries of a PROPFIND multistatus answer, one per
// d:response, each keeping its own XML node for the properties its user reads itself.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common.XMLUtils.h"
#include "rtl/Rtl.DateTime.h"

namespace Common::Net::WebDAV {

class TPropFindEntry {
public:
  // Reads one d:response; EXMLNodeNotFound (naming "d:href") when it has no href.
  explicit TPropFindEntry(const XMLUtils::IXMLNode& responseXML);

  Rtl::TDateTime ChangeDate() const { return FChangeDate; }  // 0 when absent or unreadable
  const std::string& Url() const { return FUrl; }              // as sent, still percent-encoded
  int64_t ContentSize() const { return FContentSize; }        // 0 when absent or not a number
  const std::string& Status() const { return FStatus; }       // of the first d:propstat
  const std::string& EntryName() const { return FEntryName; } // the last segment, decoded
  bool IsContainer() const { return FIsContainer; }
  const XMLUtils::IXMLNode& XML() const { return FXML; }

private:
  Rtl::TDateTime FChangeDate = 0;
  std::string FUrl;
  int64_t FContentSize = 0;
  std::string FStatus;
  std::string FEntryName;
  bool FIsContainer = false;
  XMLUtils::IXMLNode FXML;
};

class TPropFind {
public:
  // Every d:response below the node, in document order.
  explicit TPropFind(const XMLUtils::IXMLNode& response);

  const std::vector<std::unique_ptr<TPropFindEntry>>& Entries() const { return FEntries; }
  int EntryCount() const { return static_cast<int>(FEntries.size()); }
  const XMLUtils::IXMLNode& XML() const { return FXML; }

private:
  std::vector<std::unique_ptr<TPropFindEntry>> FEntries;
  XMLUtils::IXMLNode FXML;
};

// Lists a collection: PROPFIND with "Depth: 1" (its direct members and itself). An answer
// above 399 or a redirect raises EHttpStatusException; an answer that is not a DAV
// multistatus, or is larger than the client holds in memory, fails with a clear error.
std::unique_ptr<TPropFind> ExecutePropFind(const std::string& url);

// A d:getlastmodified text: the RFC 1123 form servers send ("Mon, 14 Dec 2026 11:00:00 GMT")
// and ISO 8601 with "Z" as the time written there (UTC); other forms as the ISO reader of
// Common.SysUtils takes them (a numeric offset is read past, a period refused); `def` else.
Rtl::TDateTime ParseModifiedDate(std::string_view text, Rtl::TDateTime def);

}  // namespace Common::Net::WebDAV
