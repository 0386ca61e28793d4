// The HTTP client against the tests' Apache, on the platform's backend (WinInet under Wine,
// libcurl natively).
#include "lib/Common/Common.Net.WinInet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestServers.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Hash.h"
#include "platform/Platform.Process.h"
#include "rtl/Rtl.Exceptions.h"
#include "support/TestSupport.h"

using namespace Common::Net;
using namespace Common::Net::WinInet;
using namespace TestServers;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string AsText(const Rtl::TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Base64(const std::string& in) {
  static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
  }
  if (i + 1 == in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
  }
  return out;
}

// Short waits for the cases that wait for a server that never answers.
struct TShortTimeouts {
  Platform::TScopedOverride<Platform::Http::TTimeouts> scope{Platform::Http::gTimeouts, {3000, 2000}};
};

template <class E, class F>
E Catch(F f) {
  try {
    f();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "no exception of the expected class";
  throw std::runtime_error("no exception");
}

int32_t WinInetErrorOf(const std::function<void()>& f) { return Catch<EWinInetException>(f).ErrorCode; }

}  // namespace

// First in this program, so that the peak before it is the program's own.
TEST(HttpClient, A200MiBDownloadStreamsWithFlatMemoryAndArrivesWhole) {
  TestSupport::TTempDir temp;
  const std::string target = temp.File("big.bin");
  const int64_t peakBefore = Platform::Process::PeakMemoryKb();
  TWinInetWebClient client;
  client.DownloadData(HttpUrl("/dav/big.bin"), target);
  const int64_t peakAfter = Platform::Process::PeakMemoryKb();
  const std::string source = TestSupport::Join(DavFolder(), "big.bin");
  auto expected = Platform::Hash::FileSha256(source);
  auto actual = Platform::Hash::FileSha256(target);
  ASSERT_TRUE(expected && actual);
  EXPECT_EQ(Platform::Hash::ToHex(*expected), Platform::Hash::ToHex(*actual));
  EXPECT_LT(peakAfter - peakBefore, 32 * 1024) << "peak memory grew by " << (peakAfter - peakBefore) << " KiB";
  EXPECT_EQ(1u, Platform::Files::FindEntries(temp.Path(), "*").size()) << "only the target is left";
}

TEST(HttpClient, TheGetStreamCarriesItsFourHeadersAndTheWebClientNone) {
  TWinInetHTTP http;
  auto stream = http.OpenStream(TUri(HttpUrl("/bad/echo")));
  CheckHttpStatus(*stream->Handle());
  const std::string seen = AsText(stream->ToBytes());
  EXPECT_THAT(seen, HasSubstr("HTTP_ACCEPT=*/*\n"));
  EXPECT_THAT(seen, HasSubstr("HTTP_ACCEPT_LANGUAGE=ru\n"));
  EXPECT_THAT(seen, HasSubstr("HTTP_PROXY_CONNECTION=Keep-Alive\n"));
  EXPECT_THAT(seen, HasSubstr("HTTP_USER_AGENT=Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)\n"));

  TWinInetWebClient client;
  client.Headers["X-Zemblo-Test"] = "one";
  const std::string plain = client.DownloadString(HttpUrl("/bad/echo"));
  EXPECT_THAT(plain, HasSubstr("HTTP_X_ZEMBLO_TEST=one\n"));
  EXPECT_THAT(plain, HasSubstr("REQUEST_METHOD=GET\n"));
  for (const char* absent : {"HTTP_ACCEPT_LANGUAGE=", "HTTP_PROXY_CONNECTION=", "MSIE", "CONTENT_LENGTH="})
    EXPECT_THAT(plain, Not(HasSubstr(absent))) << absent;
  EXPECT_EQ(200, client.ResponseStatusCode);
  EXPECT_EQ("OK", client.ResponseStatusText);
}

TEST(HttpClient, BodiesGoWithTheirLengthAndAnEmptyOneWithLengthZero) {
  TWinInetWebClient client;
  const std::string posted = client.UploadString(HttpUrl("/bad/echo"), "привет");
  EXPECT_THAT(posted, HasSubstr("REQUEST_METHOD=POST\n"));
  EXPECT_THAT(posted, HasSubstr("CONTENT_LENGTH=12\n"));
  EXPECT_THAT(posted, HasSubstr("BODY=привет"));

  const std::string empty = AsText(TWinInetHTTP::SendData(HttpUrl("/bad/echo"), "POST", Rtl::TBytes{}, "", ""));
  EXPECT_THAT(empty, HasSubstr("CONTENT_LENGTH=0\n"));
  // (without a body: GET, since the platform's client adds a zero length to a POST itself)
  const std::string none = AsText(TWinInetHTTP::SendData(HttpUrl("/bad/echo?x=1"), "GET", nullptr, "", ""));
  EXPECT_THAT(none, Not(HasSubstr("CONTENT_LENGTH=")));
  EXPECT_THAT(none, HasSubstr("QUERY_STRING=\n")) << "SendData sends the path without the query";
}

TEST(HttpClient, AnErrorAnswerFillsTheResponseAndThenFails) {
  TWinInetWebClient client;
  Rtl::TMemoryStream body;
  auto e = Catch<EHttpStatusException>([&] { client.SendRequest(HttpUrl("/dav/missing.kal"), "GET", nullptr, &body); });
  EXPECT_EQ(404, e.StatusCode);
  EXPECT_EQ("404: Not Found", e.Message());
  EXPECT_EQ("Not Found", e.StatusMessage);
  EXPECT_THAT(e.Request, HasSubstr("GET /dav/missing.kal"));
  EXPECT_GT(body.Size(), 0);
  EXPECT_EQ(0, body.Position());

  // (another host than the credentials tests': the platform's client keeps accepted
  // credentials per host for the process)
  client.ShouldCheckStatusCode = false;
  client.SendRequest(HttpUrl("/dav/private/secret.kal", "127.0.0.2"), "GET", nullptr, nullptr);
  EXPECT_EQ(401, client.ResponseStatusCode);
}

TEST(HttpClient, CredentialsOpenThePrivatePartAndNeverShowInErrors) {
  const int port = Servers().Http;
  const std::string good = "http://reader:Reader-Pass-7@127.0.0.1:" + std::to_string(port) + "/dav/private/secret.kal";
  TWinInetWebClient client;
  EXPECT_EQ("secret estimate", client.DownloadString(good));
  EXPECT_THAT(client.RequestHeaders, Not(HasSubstr(Base64("reader:Reader-Pass-7"))));

  TWinInetWebClient byProperty;
  byProperty.Login = kReader;
  byProperty.Password = "Wrong-Secret-1";
  auto e = Catch<EHttpStatusException>([&] { byProperty.DownloadString(HttpUrl("/dav/private/secret.kal")); });
  EXPECT_EQ(401, e.StatusCode);
  EXPECT_THAT(e.Request, Not(HasSubstr(Base64("reader:Wrong-Secret-1"))));
  EXPECT_THAT(e.Request, Not(HasSubstr("Wrong-Secret-1")));
  EXPECT_THAT(e.Message(), Not(HasSubstr("Wrong-Secret-1")));
  if (e.Request.find("Authorization") != std::string::npos) {
    EXPECT_THAT(e.Request, HasSubstr("Authorization: ***"));
  }
}

TEST(HttpClient, TheCredentialsPromptAnswersTheChallengeOrCancelsSilently) {
  // A host of its own: the platform's client keeps accepted credentials per host.
  const std::string secret = HttpUrl("/dav/private/secret.kal", "127.0.0.3");
  {
    Platform::TScopedOverride<Platform::Http::TCredentialsPrompt> cancel(
        Platform::Http::gCredentialsPrompt,
        [](uint32_t) -> std::optional<Platform::Http::TCredentials> { return std::nullopt; });
    TWinInetWebClient cancelled;
    cancelled.LoginPromt = true;
    EXPECT_THROW(cancelled.DownloadString(secret), Rtl::EAbort);
  }
  int asked = 0;
  Platform::TScopedOverride<Platform::Http::TCredentialsPrompt> prompt(
      Platform::Http::gCredentialsPrompt, [&](uint32_t status) -> std::optional<Platform::Http::TCredentials> {
        ++asked;
        EXPECT_EQ(401u, status);
        return Platform::Http::TCredentials{kReader, kReaderPassword};
      });
  TWinInetWebClient client;
  client.LoginPromt = true;
  EXPECT_EQ("secret estimate", client.DownloadString(secret));
  EXPECT_EQ(1, asked);
}

TEST(HttpClient, TheProxiesThatNameAHostCarryTheRequest) {
  // A name that only the proxies resolve: its answer can only have come through them.
  const std::string host = Servers().ProxiedHost.empty() ? "127.0.0.1" : Servers().ProxiedHost;
  const std::string url = HttpUrl("/dav/plain.txt", host);
  TWinInetHTTP http;
  http.ProxySettings().Kind = pkUserSettings;
  http.ProxySettings().Host = "127.0.0.1";
  http.ProxySettings().Port = Servers().Proxy;
  auto stream = http.OpenStream(TUri(url));
  CheckHttpStatus(*stream->Handle());
  EXPECT_EQ("plain text at the root\n", AsText(stream->ToBytes()));
  EXPECT_THAT(TWinInetHTTPStream::GetHeaders(*stream->Handle(), false), HasSubstr("Via:"));

  TWinInetWebClient client;
  client.ProxySettings().Kind = pkUserSettingsWithAuthority;
  client.ProxySettings().Host = "127.0.0.1";
  client.ProxySettings().Port = Servers().ProxyAuth;
  client.ProxySettings().Login = kProxyUser;
  client.ProxySettings().Password = kProxyPassword;
  EXPECT_EQ("plain text at the root\n", client.DownloadString(url));

  // A proxy that asks for a login the settings do not name: the prompt answers it.
  TWinInetWebClient prompted;
  prompted.ProxySettings().Kind = pkUserSettings;
  prompted.ProxySettings().Host = "127.0.0.1";
  prompted.ProxySettings().Port = Servers().ProxyAuth;
  prompted.LoginPromt = true;
  std::vector<uint32_t> asked;
  Platform::TScopedOverride<Platform::Http::TCredentialsPrompt> prompt(
      Platform::Http::gCredentialsPrompt, [&](uint32_t status) -> std::optional<Platform::Http::TCredentials> {
        asked.push_back(status);
        return Platform::Http::TCredentials{kProxyUser, kProxyPassword};
      });
  EXPECT_EQ("plain text at the root\n", prompted.DownloadString(url));
  EXPECT_EQ(std::vector<uint32_t>{407}, asked);

  client.ProxySettings().Password = "Wrong-Proxy-2";
  auto e = Catch<EHttpStatusException>([&] { client.DownloadString(url); });
  EXPECT_EQ(407, e.StatusCode);
  EXPECT_THAT(e.Request, Not(HasSubstr(Base64(std::string(kProxyUser) + ":Wrong-Proxy-2"))));
}

TEST(HttpClient, HttpsIsCheckedAgainstTheTrustedAuthoritiesAndTheirRevocationList) {
  TWinInetWebClient client;
  const std::string https = "https://localhost:" + std::to_string(Servers().Https) + "/dav/plain.txt";
  EXPECT_EQ("plain text at the root\n", client.DownloadString(https));

  TWinInetHTTP http;
  auto stream = http.OpenStream(TUri("HTTPS://localhost:" + std::to_string(Servers().Https) + "/dav/plain.txt"));
  CheckHttpStatus(*stream->Handle());
  EXPECT_EQ("plain text at the root\n", AsText(stream->ToBytes()));

  const std::string other = "https://localhost:" + std::to_string(Servers().HttpsOther) + "/dav/plain.txt";
  // (Wine's client reports a chain that ends at no trusted authority as a revocation failure)
  EXPECT_THAT(WinInetErrorOf([&] { client.DownloadString(other); }),
              ::testing::AnyOf(Platform::Http::errInvalidCertificateAuthority, Platform::Http::errRevocationFailure));
  const std::string revoked = "https://localhost:" + std::to_string(Servers().HttpsRevoked) + "/dav/plain.txt";
  EXPECT_EQ(Platform::Http::errCertRevoked, WinInetErrorOf([&] { client.DownloadString(revoked); }));
}

TEST(HttpClient, OnlyWebSchemesAreOpenedAndTheRefusalShowsNoPassword) {
  TWinInetHTTP http;
  auto e = Catch<EInvalidUriException>([&] { http.OpenStream(TUri("ftp://user:Top-Secret-3@127.0.0.1/x")); });
  EXPECT_EQ("Допустим только http-протокол.\r\nftp://127.0.0.1/x", e.Message());
}

TEST(HttpClient, RedirectsAreFollowedForGetWithinALimit) {
  TWinInetWebClient client;
  EXPECT_EQ("plain text at the root\n", client.DownloadString(HttpUrl("/moved/plain.txt")));
  bool failed = false;
  try {
    client.DownloadString(HttpUrl("/loop/"));
  } catch (const EWinInetException&) {
    failed = true;
  } catch (const EHttpStatusException&) {
    failed = true;
  }
  EXPECT_TRUE(failed) << "a redirect loop ends in an error";
}

TEST(HttpClient, BrokenAnswersFailWithAClearErrorAndLeaveNoFile) {
  TShortTimeouts timeouts;
  TestSupport::TTempDir temp;
  const std::string target = temp.File("kept.txt");
  TestSupport::WriteFile(target, "the old content");
  TWinInetWebClient client;
  struct TCase {
    const char* path;
    int32_t error;  // 0: an HTTP status error
    int32_t alsoOnWine;
  } cases[] = {
      {"/bad/nph-cut", Platform::Http::errConnectionAborted, Platform::Http::errConnectionAborted},
      {"/bad/nph-badlength", Platform::Http::errInvalidServerResponse, Platform::Http::errInvalidServerResponse},
      // (Wine's client reports the receive timeout as an aborted connection)
      {"/bad/nph-silent", Platform::Http::errTimeout, Platform::Http::errConnectionAborted},
      {"/dav/missing.bin", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.error) {
      EXPECT_THAT(WinInetErrorOf([&] { client.DownloadData(HttpUrl(c.path), target); }),
                  ::testing::AnyOf(c.error, c.alsoOnWine));
    } else {
      EXPECT_THROW(client.DownloadData(HttpUrl(c.path), target), EHttpStatusException);
    }
    EXPECT_EQ("the old content", TestSupport::ReadFile(target));
    EXPECT_EQ(1u, Platform::Files::FindEntries(temp.Path(), "*").size());
  }
  EXPECT_THROW(client.DownloadData(HttpUrl("/bad/nph-huge")), Rtl::EWriteError) << "over the in-memory cap";
}

TEST(HttpClient, AServerThatNeverTakesTheConnectionFailsAtTheConnectTimeout) {
  Platform::TScopedOverride<Platform::Http::TTimeouts> timeouts(Platform::Http::gTimeouts, {1500, 5000});
  TWinInetWebClient client;
  const std::string url = "http://127.0.0.1:" + std::to_string(Servers().Tarpit) + "/x";
  // (Wine's client may name it a failed connection rather than a timeout)
  EXPECT_THAT(WinInetErrorOf([&] { client.DownloadString(url); }),
              ::testing::AnyOf(Platform::Http::errTimeout, Platform::Http::errCannotConnect));
}

TEST(HttpClient, TheStreamHelpersCopyWhatTheyAreAskedFor) {
  TWinInetHTTP http;
  auto stream = http.OpenStream(TUri(HttpUrl("/dav/plain.txt")));
  Rtl::TMemoryStream first;
  EXPECT_EQ(10, stream->CopyWhileReadableTo(first, 10));
  EXPECT_EQ(10, first.Size());
  EXPECT_EQ(10, stream->Position());
  EXPECT_EQ(" at the root\n", AsText(stream->ToBytes()));

  TestSupport::TTempDir temp;
  const std::string existing = temp.File("plain.txt");
  TestSupport::WriteFile(existing, "mine");
  auto again = http.OpenStream(std::string("/dav/plain.txt"));
  auto e = Catch<Rtl::Exception>([&] { again->SaveToFile(existing, false); });
  EXPECT_EQ("Файл \"" + existing + "\" уже существует", e.Message());
  EXPECT_EQ(0, again->Position()) << "nothing was read";
  again->SaveToFile(existing, true);
  EXPECT_EQ("plain text at the root\n", TestSupport::ReadFile(existing));

  TWinInetHTTP named;
  named.Host = "127.0.0.1";
  named.Port = Servers().Http;
  named.Connect();
  const std::string saved = named.DownloadWithPreferableFilename("/dav/plain.txt", temp.Path(), "");
  EXPECT_EQ(TestSupport::Join(temp.Path(), "plain.txt"), saved);
}

TEST(HttpClient, TheAnswersFileNameIsTakenWithoutItsFolders) {
  TWinInetHTTP http;
  http.Host = "127.0.0.1";
  http.Port = Servers().Http;
  http.Connect();
  EXPECT_EQ("report.xls", http.OpenStream(std::string("/bad/disp-plain"))->GetFilename());
  EXPECT_EQ("\"my", http.OpenStream(std::string("/bad/disp-quoted"))->GetFilename()) << "up to the first blank";

  TestSupport::TTempDir temp;
  const std::string inside = TestSupport::Join(temp.Path(), "downloads");
  Platform::Files::ForceDirectories(inside);
  EXPECT_EQ(TestSupport::Join(inside, "report.xls"), http.DownloadWithPreferableFilename("/bad/disp-plain", inside, "x"));
  EXPECT_EQ("disp-plain", TestSupport::ReadFile(TestSupport::Join(inside, "report.xls")));
  // a name with folders ("..\\..\\outside\\name.txt") lands inside the target folder
  EXPECT_EQ(TestSupport::Join(inside, "name.txt"), http.DownloadWithPreferableFilename("/bad/disp-path", inside, "x"));
  EXPECT_EQ(2u, Platform::Files::FindEntries(inside, "*").size());
  EXPECT_EQ(1u, Platform::Files::FindEntries(temp.Path(), "*").size()) << "nothing beside the target folder";
  // no name in the answer: the default, else the path's
  EXPECT_EQ(TestSupport::Join(inside, "chosen.txt"), http.DownloadWithPreferableFilename("/dav/plain.txt", inside, "chosen.txt"));
}

TEST(HttpClient, TheBaseUrlTakesWhatIsNotAnExactHttpAddress) {
  TWinInetWebClient client;
  client.BaseUrl = HttpUrl("/dav");
  EXPECT_EQ("plain text at the root\n", client.DownloadString("plain.txt"));
  // "HTTP://" is not the exact text "http://": it is joined to the base and so fails
  EXPECT_ANY_THROW(client.DownloadString("HTTP://127.0.0.1/plain.txt"));
}

TEST(HttpClient, MaskingKeepsEverythingButTheCredentials) {
  EXPECT_EQ("GET / HTTP/1.1\r\nAuthorization: ***\r\nHost: x\r\nproxy-authorization: ***\r\n\r\n",
            MaskCredentials("GET / HTTP/1.1\r\nAuthorization: Basic cmVhZGVyOnB3\r\nHost: x\r\n"
                            "proxy-authorization: Basic eDp5\r\n\r\n"));
  EXPECT_EQ("http://host/a@b", UrlWithoutCredentials("http://host/a@b"));
  EXPECT_EQ("http://host:81/x", UrlWithoutCredentials("http://u:p@ss@host:81/x"));
}
