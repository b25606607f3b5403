// SetURL: the call sequence it drives through the bound table (checked on
// the internet-library double) and what a user sees with the real library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ZemHttp.h"
#include "tests/client/config_test_util.h"

namespace {

using zemtest::LogLines;

constexpr DWORD kSecure = 0x04800000;
constexpr DWORD kPlain = 0x04403000;

// ---- call sequences, on the double ----

class UrlCalls : public zemtest::ClientOnDouble {};

TEST_F(UrlCalls, SizingPassThenFillingPassIntoBuffersOfTheReportedSize) {
  std::vector<URL_COMPONENTSA> seen;  // the record as each call received it
  wininet.ctl().On("InternetCrackUrlA").Do([&](const zemdouble::Invocation &inv) -> uint64_t {
    auto *uc = inv.Ptr<URL_COMPONENTSA>(3);
    seen.push_back(*uc);
    uc->nScheme = INTERNET_SCHEME_HTTP;
    uc->nPort = 8080;
    if (seen.size() == 1) {  // the sizes, terminators counted; no path
      uc->dwSchemeLength = uc->dwHostNameLength = 5;
      uc->dwExtraInfoLength = 4;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::strcpy(uc->lpszScheme, "http");
    std::strcpy(uc->lpszHostName, "host");
    std::strcpy(uc->lpszExtraInfo, "?ab");
    return TRUE;
  });
  ASSERT_EQ(http.SetURL("http://host:8080?ab"), 1);
  ASSERT_EQ(seen.size(), 2u) << "one sizing and one filling pass";
  const URL_COMPONENTSA &sizing = seen[0];
  EXPECT_EQ(sizing.dwStructSize, sizeof(URL_COMPONENTSA));
  EXPECT_EQ(wininet.ctl().CallsTo("InternetCrackUrlA")[0].Num(2), static_cast<uint64_t>(ICU_ESCAPE));
  EXPECT_TRUE(sizing.lpszScheme != nullptr && sizing.lpszScheme == sizing.lpszPassword) << "one scratch area";
  EXPECT_EQ(sizing.dwSchemeLength + sizing.dwHostNameLength + sizing.dwUrlPathLength + sizing.dwExtraInfoLength, 4u);
  EXPECT_EQ(sizing.dwUserNameLength + sizing.dwPasswordLength, 0u) << "credentials are sized with 0";
  EXPECT_EQ(seen[1].lpszUrlPath, nullptr) << "a part the URL lacks gets no buffer";
  EXPECT_STREQ(http.pszScheme, "http");
  EXPECT_STREQ(http.pszHostName, "host");
  EXPECT_EQ(http.pszUrlPath, nullptr);
  EXPECT_STREQ(http.pvQueryData, "?ab");
  EXPECT_EQ(http.cbQueryData, 4u) << "the size reported by the sizing pass";
  EXPECT_EQ(http.nPort, 8080);
  EXPECT_EQ(http.dwHttpFlags, kPlain);
}

TEST_F(UrlCalls, LongUrlTakesASecondCanonicaliserCallWithTheReportedSize) {
  const std::string url = "http://a.example/0123456789";
  ASSERT_EQ(http.SetURL(url.c_str()), 1);
  const auto calls = wininet.ctl().CallsTo("InternetCanonicalizeUrlA");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Num(2), 16u) << "the first buffer holds 16 bytes";
  EXPECT_EQ(calls[0].Num(3), static_cast<uint64_t>(ICU_DECODE));
  EXPECT_EQ(calls[1].Num(2), url.size() + 1) << "the retry passes the size the first call reported";
  EXPECT_EQ(calls[1].Text(0), url);

  wininet.ctl().Reset();
  ASSERT_EQ(http.SetURL("http://a/"), 1);
  EXPECT_EQ(wininet.ctl().CallsTo("InternetCanonicalizeUrlA").size(), 1u) << "a short URL fits the first buffer";
}

TEST_F(UrlCalls, CanonicalFailureIsRecordedAndNothingIsCracked) {
  wininet.ctl().On("InternetCanonicalizeUrlA").Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  http.SetHttpStr("old.host", 2);
  EXPECT_EQ(http.SetURL("zz://x"), 0);
  EXPECT_EQ(http.dwLastInetError, static_cast<DWORD>(ERROR_INTERNET_UNRECOGNIZED_SCHEME));
  EXPECT_STREQ(http.szLastError, "CZemHttp::m_WinInet_InternetCanonicalizeUrlA - FAILED");
  EXPECT_EQ(http.pszHostName, nullptr) << "the old target is gone";
  EXPECT_TRUE(wininet.ctl().CallsTo("InternetCrackUrlA").empty());
  const auto lines = LogLines(http);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "CZemHttp::SetError( CZemHttp::m_WinInet_InternetCanonicalizeUrlA - FAILED )");
  EXPECT_EQ(lines.back(), "CZemHttp::m_WinInet_InternetCanonicalizeUrlA - FAILED");
}

TEST_F(UrlCalls, UnknownSchemeIsAParseFailureOnlyWithAnError) {
  auto unknown = [](DWORD dwError) {
    return [dwError](const zemdouble::Invocation &inv) -> uint64_t {
      inv.Ptr<URL_COMPONENTSA>(3)->nScheme = INTERNET_SCHEME_UNKNOWN;
      SetLastError(dwError);
      return FALSE;
    };
  };
  wininet.ctl().On("InternetCrackUrlA").Do(unknown(ERROR_INTERNET_UNRECOGNIZED_SCHEME));
  EXPECT_EQ(http.SetURL("odd://x"), 0);
  EXPECT_STREQ(http.szLastError, "CZemHttp::m_WinInet_InternetCrackUrl FAILED in SetURL, error# 12006");
  EXPECT_EQ(wininet.ctl().CallsTo("InternetCrackUrlA").size(), 1u) << "no filling pass after a failed sizing";

  wininet.ctl().Reset();
  http.SetError(0, nullptr, 0);
  wininet.ctl().On("InternetCrackUrlA").Do(unknown(0));
  EXPECT_EQ(http.SetURL("odd://x"), 1) << "a refusal without an error number is not a failure";
  EXPECT_EQ(http.dwLastInetError, 0u);
}

TEST(UrlWithoutLibrary, ReturnsOneAndLogsOnlyThatTheFunctionsAreMissing) {
  CZemHttp http(0, 0, 0, 1);
  http.EnableLogging(20, 20, 0);
  http.SetHttpStr("h", 2);
  EXPECT_EQ(http.SetURL("http://example.com/"), 1);
  EXPECT_EQ(http.pszHostName, nullptr);
  const auto lines = LogLines(http);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "CZemHttp::SetURL( http://example.com/ )");
  EXPECT_EQ(lines[2], "CZemHttp internet functions not loaded");
}

// ---- behaviour, with the real internet library ----

class UrlOnRealLibrary : public zemtest::RealLibraryClient {};

TEST_F(UrlOnRealLibrary, SecureUrlIsSplitIntoItsParts) {
  ASSERT_EQ(http.SetURL("https://www.example.com/dir/page.html?q=1&r=2#top"), 1) << http.szLastError;
  EXPECT_STREQ(http.pszScheme, "https");
  EXPECT_STREQ(http.pszHostName, "www.example.com");
  EXPECT_STREQ(http.pszUrlPath, "/dir/page.html");
  EXPECT_STREQ(http.pvQueryData, "?q=1&r=2#top");
  EXPECT_EQ(http.cbQueryData, std::strlen(http.pvQueryData) + 1) << "the size reported, terminator counted";
  EXPECT_EQ(http.nPort, 443);
  EXPECT_EQ(http.dwHttpFlags, kSecure);
}

TEST_F(UrlOnRealLibrary, SchemeAndPortDecideTheFlagSet) {
  struct Case {
    const char *pszUrl;
    DWORD dwFlags;
    INTERNET_PORT nPort;
  } cases[] = {{"http://host/", kPlain, 80},        {"http://host:443/x", kSecure, 443},
               {"HTTPS://HOST/", kSecure, 443},      {"hTTp://host:8443/", kPlain, 8443},
               {"https://host:8443/", kSecure, 8443}};
  for (const Case &c : cases) {
    http.SetIpPort(0);
    ASSERT_EQ(http.SetURL(c.pszUrl), 1) << c.pszUrl << ": " << http.szLastError;
    EXPECT_EQ(http.dwHttpFlags, c.dwFlags) << c.pszUrl;
    EXPECT_EQ(http.nPort, c.nPort) << c.pszUrl;
  }
}

TEST_F(UrlOnRealLibrary, QueryAndCredentialsStayWhenTheUrlHasNone) {
  ASSERT_EQ(http.SetURL("http://bob:secret@host/a?first"), 1);
  EXPECT_STREQ(http.pszUserName, "bob");
  EXPECT_STREQ(http.pszPassword, "secret");
  EXPECT_STREQ(http.pvQueryData, "?first");
  const DWORD cbQuery = http.cbQueryData;

  http.SetHttpUser("alice");
  ASSERT_EQ(http.SetURL("http://other/b"), 1);
  EXPECT_STREQ(http.pszHostName, "other");
  EXPECT_STREQ(http.pszUrlPath, "/b");
  EXPECT_STREQ(http.pszUserName, "alice");
  EXPECT_STREQ(http.pszPassword, "secret");
  EXPECT_STREQ(http.pvQueryData, "?first");
  EXPECT_EQ(http.cbQueryData, cbQuery);
}

TEST_F(UrlOnRealLibrary, EachParseResetsTheSessionFlagsAndMarksTwoHandlesForRelease) {
  for (int pass = 0; pass < 2; ++pass) {
    http.SetInetFlag(0x20);
    http.SetHandleReleaseMode(4);
    ASSERT_EQ(http.SetURL("http://host/"), 1);
    EXPECT_EQ(http.dwInetFlags, 0u) << "pass " << pass;
    EXPECT_EQ(http.dwHandleReleaseMode, 7u) << "pass " << pass;
    EXPECT_EQ(http.dwLastOSError + http.dwLastInetError, 0u);
  }
}

TEST_F(UrlOnRealLibrary, NullAndEmptyUrlsFailTheCanonicalTest) {
  for (const char *pszUrl : {static_cast<const char *>(nullptr), ""}) {
    http.SetURL("http://host/");
    EXPECT_EQ(http.SetURL(pszUrl), 0);
    EXPECT_STREQ(http.szLastError, "CZemHttp::m_WinInet_InternetCanonicalizeUrlA - FAILED");
    EXPECT_NE(http.dwLastOSError + http.dwLastInetError, 0u);
    EXPECT_EQ(http.pszHostName, nullptr);
    EXPECT_EQ(http.pszScheme, nullptr);
    EXPECT_EQ(http.pszUrlPath, nullptr);
  }
}

TEST_F(UrlOnRealLibrary, MalformedUrlsAreRefusedOrSplitWithoutHarm) {
  // Under the sanitizer build any overrun or leak here fails the test.
  std::string huge = "http://host/" + std::string(100000, 'a') + "?" + std::string(5000, 'q');
  std::string binary("http://h\x01\xff\x7f/\x80\x90?\xfe", 17);
  const std::vector<std::string> urls = {
      "http://",          "://host/",           "http://host:99999/", "http://[::1",      "http:/\\host",
      "http://@:/?#",     "mailto:someone",     " http://host/ ",     "http://h/%zz%",   "http://u:p@/",
      std::string(20, '?'), huge, binary,
  };
  for (const std::string &url : urls) {
    const int result = http.SetURL(url.c_str());
    EXPECT_TRUE(result == 0 || result == 1) << url.substr(0, 40);
  }
  for (const char *pszBad : {static_cast<const char *>(zemtest::UnreadableAddress()),
                             reinterpret_cast<const char *>(0x10)}) {
    EXPECT_EQ(http.SetURL(pszBad), 0);
    EXPECT_EQ(http.dwLastOSError, static_cast<DWORD>(ERROR_NOACCESS));
  }
  ASSERT_EQ(http.SetURL(huge.c_str()), 1);
  EXPECT_EQ(std::strlen(http.pszUrlPath), 100001u);
}

}  // namespace
