#include <gtest/gtest.h>

#include "lib/Common/Common.Net.WebDAV.h"
#include "lib/Common/Common.SysUtils.h"
#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Streams.h"

using namespace Common::Net::WebDAV;
namespace XMLUtils = Common::XMLUtils;

namespace {

XMLUtils::IXMLDocument Answer(const std::string& responses) {
  Rtl::TStringStream stream("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">" + responses +
                            "</D:multistatus>");
  return XMLUtils::LoadXMLStream(stream, "");
}

std::string Response(const std::string& href, const std::string& props, const std::string& status = "HTTP/1.1 200 OK") {
  return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props + "</D:prop><D:status>" + status +
         "</D:status></D:propstat></D:response>";
}

TEST(PropFind, EntriesAsTheServerListsThem) {
  const auto document = Answer(
      Response("/docs/My%20Folder/", "<D:resourcetype><D:collection/></D:resourcetype>") +
      Response("/docs/a.xls", "<D:getcontentlength>1234</D:getcontentlength><D:resourcetype/>"
                              "<D:getlastmodified>Mon, 14 Dec 2026 11:00:00 GMT</D:getlastmodified>") +
      Response("http://host:8080/docs/%D0%A1%D0%BC%D0%B5%D1%82%D1%8B/x%201.tkd", "<D:getcontentlength>12a</D:getcontentlength>") +
      "<D:response><D:href>/docs/b</D:href><D:propstat><D:prop><D:getcontentlength/></D:prop><D:status>HTTP/1.1 404 Not "
      "Found</D:status></D:propstat><D:propstat><D:prop><D:getcontentlength>7</D:getcontentlength></D:prop><D:status>"
      "HTTP/1.1 200 OK</D:status></D:propstat></D:response>");
  const TPropFind listing(document->DocumentElement());
  ASSERT_EQ(listing.EntryCount(), 4);
  const auto& e = listing.Entries();
  EXPECT_EQ(e[0]->EntryName(), "My Folder");
  EXPECT_TRUE(e[0]->IsContainer());
  EXPECT_EQ(e[0]->ContentSize(), 0);
  EXPECT_EQ(e[0]->Status(), "HTTP/1.1 200 OK");
  EXPECT_EQ(e[1]->EntryName(), "a.xls");
  EXPECT_EQ(e[1]->ContentSize(), 1234);
  EXPECT_FALSE(e[1]->IsContainer());
  EXPECT_EQ(e[1]->ChangeDate(), Common::SysUtils::ParseISODateTimeDef("2026-12-14T11:00:00", -1));
  EXPECT_EQ(e[2]->Url(), "http://host:8080/docs/%D0%A1%D0%BC%D0%B5%D1%82%D1%8B/x%201.tkd") << "kept as sent";
  EXPECT_EQ(e[2]->EntryName(), "x 1.tkd");
  EXPECT_EQ(e[2]->ContentSize(), 0) << "not a number";
  EXPECT_EQ(e[2]->Status(), "HTTP/1.1 200 OK");
  // Values from the first block holding them; the status of the first block.
  EXPECT_EQ(e[3]->Status(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(e[3]->ContentSize(), 0);
  EXPECT_EQ(e[3]->XML().Name(), "D:response") << "the entry keeps its own node";
  EXPECT_EQ(TPropFind(Answer("")->DocumentElement()).EntryCount(), 0);
}

TEST(PropFind, ModifiedDatesInTheFormsServersSend) {
  const auto at = Common::SysUtils::ParseISODateTimeDef("2026-12-14T11:00:00", -1);
  struct Case {
    const char* Text;
    double Expected;
  };
  for (const Case& c : {Case{"Mon, 14 Dec 2026 11:00:00 GMT", at}, Case{"2026-12-14T11:00:00", at},
                        Case{"2026-12-14T11:00:00Z", at}, Case{"2026-12-14T11:00:00.250+03:00", at},
                        Case{"Mon, 14 Dxx 2026 11:00:00 GMT", 0}, Case{"Mon, 14 Dec 2026 11:00:00 UTC", 0},
                        Case{"", 0}})
    EXPECT_EQ(ParseModifiedDate(c.Text, 0), c.Expected) << c.Text;
  EXPECT_THROW(ParseModifiedDate("P1D", 0), Rtl::Exception) << "a period is refused, as the ISO reader does";
}

TEST(PropFind, AResponseWithoutHrefOrWithABadEscapeFailsTheListing) {
  EXPECT_THROW(TPropFind(Answer("<D:response><D:propstat/></D:response>")->DocumentElement()), XMLUtils::EXMLNodeNotFound);
  EXPECT_THROW(TPropFind(Answer(Response("/docs/bad%zz", ""))->DocumentElement()), Rtl::Exception);
}

}  // namespace
