#include <gtest/gtest.h>

#include "lib/Common/Common.Net.h"

using namespace Common::Net;

namespace {

TEST(Uri, ParsesAndBuilds) {
  TUri u("HTTP://Srv.LOCAL:8080/A/b?x=1");
  EXPECT_EQ(u.Protocol, "http");
  EXPECT_EQ(u.Host, "srv.local");
  EXPECT_EQ(u.Port, 8080);
  EXPECT_EQ(u.Path, "A/b");
  EXPECT_EQ(u.ParamByName("x", false), "1");
  EXPECT_EQ(u.PathAndQuery(), "A/b?x=1");
  EXPECT_EQ(u.Build(), "http://srv.local:8080/A/b?x=1");
  EXPECT_EQ(u.ToString(), u.Build());
  EXPECT_EQ(u.SourceUri, "HTTP://Srv.LOCAL:8080/A/b?x=1");

  struct {
    const char *Text, *Protocol, *User, *Password, *Host, *Path, *Built;
    int Port;
  } cases[] = {
      {"", "", "", "", "", "", "://", 0},
      {"http://host", "http", "", "", "host", "", "http://host", 0},
      {"http://host/", "http", "", "", "host", "", "http://host", 0},
      {"http://host//x", "http", "", "", "host", "/x", "http://host/x", 0},
      {"http://user@host/", "http", "user", "", "host", "", "http://user:@host", 0},
      {"ftp://Ivan:Пароль@Host/Дом", "ftp", "Ivan", "Пароль", "host", "Дом", "ftp://Ivan:Пароль@host/Дом", 0},
      {"http://host:80/x", "http", "", "", "host", "x", "http://host:80/x", 80},
      {"http://h/a@b", "http", "h/a", "", "b", "", "http://h/a:@b", 0},
      {"folder/file", "", "", "", "folder", "file", "://folder/file", 0},
      {"http://host/p#frag", "http", "", "", "host", "p#frag", "http://host/p#frag", 0},
  };
  for (const auto& c : cases) {
    TUri t(c.Text);
    EXPECT_EQ(t.Protocol, c.Protocol) << c.Text;
    EXPECT_EQ(t.UserName, c.User) << c.Text;
    EXPECT_EQ(t.Password, c.Password) << c.Text;
    EXPECT_EQ(t.Host, c.Host) << c.Text;
    EXPECT_EQ(t.Path, c.Path) << c.Text;
    EXPECT_EQ(t.Port, c.Port) << c.Text;
    EXPECT_EQ(t.Build(), c.Built) << c.Text;
  }
  EXPECT_EQ(TUri("http://host").PortOrDefault(443), 443);
  EXPECT_EQ(TUri("host").ProtocolOrDefault("https"), "https");
}

TEST(Uri, QueryParameters) {
  TUri u("http://host/p?a=1&b=%D0%B6");
  EXPECT_EQ(u.Params.Count(), 2);
  EXPECT_EQ(u.ParamByName("b", false), "ж");
  EXPECT_EQ(u.PathAndQuery(), "p?a=1&b=%D0%B6") << "as received";
  EXPECT_EQ(u.Build(), "http://host/p?a=1&b=%D0%B6");
  EXPECT_EQ(u.ParamByName("A", true), "1");
  EXPECT_EQ(u.ParamByName("A", false), "");
  EXPECT_EQ(TUri("http://host/p?a=x=y").ParamByName("a", false), "x=y");
  EXPECT_EQ(TUri("http://host/p?\"n=a b\"&m=2").ParamByName("n", false), "a b") << "a quoted item";
  EXPECT_EQ(TUri("http://host/p?n=a b").Params.Count(), 2) << "a blank ends an item";
  EXPECT_THROW(TUri("http://host/p?a=1&a=2"), Rtl::EDuplicateKey);
  EXPECT_THROW(TUri("http://host/p?a&b"), Rtl::EDuplicateKey) << "two items without a name";
  EXPECT_THROW(TUri("http://host/p?a=%zz"), Rtl::EConvertError);
  TUri bad;
  EXPECT_THROW(bad.Parse("http://Host:x8/p?a=1"), Rtl::EConvertError);
  EXPECT_EQ(bad.Host, "host") << "filled up to the port";
  EXPECT_EQ(bad.Path, "");
  EXPECT_THROW(TUri("host:/x"), Rtl::EConvertError) << "an empty port";
}

TEST(Uri, PercentEncoding) {
  EXPECT_EQ(PercentEncode("a b"), "a%20b");
  EXPECT_EQ(PercentEncode("/ж-_.~Z9"), "%2F%D0%B6%2D%5F%2E%7EZ9");
  EXPECT_EQ(PercentDecode("a%20b+c"), "a b+c");
  EXPECT_EQ(PercentDecode("%d0%b6"), "ж");
  EXPECT_EQ(PercentDecode(PercentEncode("Сметы 2026/№1")), "Сметы 2026/№1");
  EXPECT_THROW(PercentDecode("50%"), Rtl::EConvertError);
  EXPECT_THROW(PercentDecode("%4"), Rtl::EConvertError);
  EXPECT_EQ(ExtractUriFileName("http://h/a/b%20c.tkd"), "b%20c.tkd");
  EXPECT_EQ(ExtractUriFileName("a\\b"), "b");
  EXPECT_EQ(ExtractUriFileName("plain"), "plain");
  EXPECT_EQ(ExtractUriFileName("dir/"), "");
}

}  // namespace
