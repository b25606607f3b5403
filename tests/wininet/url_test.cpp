// The URL functions of the internet library: cracking (with the sizing
// contract the client's SetURL relies on), canonicalising and building URLs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "windows.h"
#include "wininet.h"

namespace {

URL_COMPONENTSA EmptyComponents() {
  URL_COMPONENTSA uc;
  std::memset(&uc, 0, sizeof uc);
  uc.dwStructSize = sizeof uc;
  return uc;
}

// Every part copied into a buffer of its own.
struct Cracked {
  BOOL ok = FALSE;
  DWORD error = 0;
  URL_COMPONENTSA uc{};
  std::string scheme, host, user, password, path, extra;
};

Cracked CrackIntoBuffers(const char *url, DWORD flags = 0, DWORD url_length = 0) {
  static char buffers[6][4096];
  Cracked c;
  c.uc = EmptyComponents();
  LPSTR *pointers[] = {&c.uc.lpszScheme, &c.uc.lpszHostName, &c.uc.lpszUserName,
                       &c.uc.lpszPassword, &c.uc.lpszUrlPath, &c.uc.lpszExtraInfo};
  DWORD *lengths[] = {&c.uc.dwSchemeLength, &c.uc.dwHostNameLength, &c.uc.dwUserNameLength,
                      &c.uc.dwPasswordLength, &c.uc.dwUrlPathLength, &c.uc.dwExtraInfoLength};
  for (int i = 0; i < 6; ++i) {
    std::memset(buffers[i], '#', sizeof buffers[i]);
    *pointers[i] = buffers[i];
    *lengths[i] = sizeof buffers[i];
  }
  SetLastError(0);
  c.ok = InternetCrackUrlA(url, url_length, flags, &c.uc);
  c.error = GetLastError();
  if (c.ok) {
    std::string *texts[] = {&c.scheme, &c.host, &c.user, &c.password, &c.path, &c.extra};
    for (int i = 0; i < 6; ++i) *texts[i] = std::string(buffers[i], *lengths[i]);
  }
  return c;
}

// Each part copied into a buffer of its own: scheme as written, the scheme's
// default port when none is given, credentials decoded only with ICU_DECODE,
// path and extra information decoded with ICU_ESCAPE too, the extra information with
// its leading "?" and the fragment.
TEST(CrackUrl, SplitsUrlsIntoTheirParts) {
  struct Case {
    const char *url;
    DWORD flags;
    INTERNET_SCHEME scheme;
    INTERNET_PORT port;
    const char *host, *user, *password, *path, *extra;
  } cases[] = {
      {"https://www.example.com/dir/page.html?a=1&b=2#top", 0, INTERNET_SCHEME_HTTPS, 443, "www.example.com", "", "",
       "/dir/page.html", "?a=1&b=2#top"},
      {"http://127.0.0.1/x", 0, INTERNET_SCHEME_HTTP, 80, "127.0.0.1", "", "", "/x", ""},
      {"http://host:443/", 0, INTERNET_SCHEME_HTTP, 443, "host", "", "", "/", ""},
      {"HTTPS://Host.Example:8443", 0, INTERNET_SCHEME_HTTPS, 8443, "Host.Example", "", "", "", ""},
      {"ftp://bob@files.example/pub", 0, INTERNET_SCHEME_FTP, 21, "files.example", "bob", "", "/pub", ""},
      {"http://ann:p%40ss%20word@host:8080/p", 0, INTERNET_SCHEME_HTTP, 8080, "host", "ann", "p%40ss%20word", "/p",
       ""},
      {"http://ann:p%40ss%20word@host:8080/a%2Fb", ICU_DECODE, INTERNET_SCHEME_HTTP, 8080, "host", "ann",
       "p@ss word", "/a/b", ""},
      {"http://[::1]:8080/x?y", 0, INTERNET_SCHEME_HTTP, 8080, "::1", "", "", "/x", "?y"},
      {"https://[2001:db8::7]/", 0, INTERNET_SCHEME_HTTPS, 443, "2001:db8::7", "", "", "/", ""},
      {"http://h/dir%20one/file%41.txt?q=%26x%20y", ICU_ESCAPE, INTERNET_SCHEME_HTTP, 80, "h", "", "",
       "/dir one/fileA.txt", "?q=%26x y"},
      {"http://h/a b", 0, INTERNET_SCHEME_HTTP, 80, "h", "", "", "/a b", ""},
      {"mailto:someone@example.com?subject=hi", 0, INTERNET_SCHEME_MAILTO, 0, "", "", "", "someone@example.com",
       "?subject=hi"},
      {"file:///C:/dir/file.txt", 0, INTERNET_SCHEME_FILE, 0, "", "", "", "/C:/dir/file.txt", ""},
  };
  for (const Case &k : cases) {
    Cracked c = CrackIntoBuffers(k.url, k.flags);
    ASSERT_TRUE(c.ok) << k.url << ": error " << c.error;
    EXPECT_EQ(c.uc.nScheme, k.scheme) << k.url;
    if (k.port != 0) {
      EXPECT_EQ(c.uc.nPort, k.port) << k.url;
    }
    EXPECT_EQ(c.host, k.host) << k.url;
    EXPECT_EQ(c.user, k.user) << k.url;
    EXPECT_EQ(c.password, k.password) << k.url;
    EXPECT_EQ(c.path, k.path) << k.url;
    EXPECT_EQ(c.extra, k.extra) << k.url;
  }
  EXPECT_EQ(CrackIntoBuffers("HTTPS://h/").scheme, "HTTPS") << "the scheme is returned as written";
  EXPECT_EQ(CrackIntoBuffers("http://h/abcdef", 0, 10).path, "/a") << "only the given length of the URL is read";
}

// The client sizes every part with one call (buffers of 1 byte, or 0 for the
// credentials, all in one 7-byte scratch area), allocates, then fills.
TEST(CrackUrl, ReportsEverySizeBeforeFailingSoOneCallSizesAllParts) {
  const char *url = "https://user:secret@server.example:8443/some/path.cgi?query=1";
  char scratch[16];
  std::memset(scratch, 'G', sizeof scratch);
  scratch[0] = '\0';
  URL_COMPONENTSA uc = EmptyComponents();
  uc.lpszScheme = uc.lpszHostName = uc.lpszUrlPath = uc.lpszExtraInfo = uc.lpszUserName = uc.lpszPassword = scratch;
  uc.dwSchemeLength = uc.dwHostNameLength = uc.dwUrlPathLength = uc.dwExtraInfoLength = 1;
  uc.dwUserNameLength = uc.dwPasswordLength = 0;
  SetLastError(0);
  ASSERT_FALSE(InternetCrackUrlA(url, 0, ICU_ESCAPE, &uc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(uc.dwSchemeLength, 6u);
  EXPECT_EQ(uc.dwHostNameLength, 15u);
  EXPECT_EQ(uc.dwUrlPathLength, 15u);
  EXPECT_EQ(uc.dwExtraInfoLength, 9u);
  EXPECT_EQ(uc.dwUserNameLength, 5u);
  EXPECT_EQ(uc.dwPasswordLength, 7u);
  EXPECT_EQ(uc.nScheme, INTERNET_SCHEME_HTTPS);
  EXPECT_EQ(uc.nPort, 8443);
  EXPECT_EQ(std::string(scratch + 1, 15), std::string(15, 'G')) << "a too-small buffer must not be written past";

  std::vector<std::vector<char>> blocks;
  LPSTR *pointers[] = {&uc.lpszScheme, &uc.lpszHostName, &uc.lpszUrlPath,
                       &uc.lpszExtraInfo, &uc.lpszUserName, &uc.lpszPassword};
  DWORD *lengths[] = {&uc.dwSchemeLength, &uc.dwHostNameLength, &uc.dwUrlPathLength,
                      &uc.dwExtraInfoLength, &uc.dwUserNameLength, &uc.dwPasswordLength};
  for (int i = 0; i < 6; ++i) {
    blocks.emplace_back(*lengths[i] + 1, '\0');
    *pointers[i] = blocks.back().data();
  }
  ASSERT_TRUE(InternetCrackUrlA(url, 0, ICU_ESCAPE, &uc)) << GetLastError();
  EXPECT_STREQ(uc.lpszScheme, "https");
  EXPECT_STREQ(uc.lpszHostName, "server.example");
  EXPECT_STREQ(uc.lpszUrlPath, "/some/path.cgi");
  EXPECT_STREQ(uc.lpszExtraInfo, "?query=1");
  EXPECT_STREQ(uc.lpszUserName, "user");
  EXPECT_STREQ(uc.lpszPassword, "secret");
  EXPECT_EQ(uc.dwUrlPathLength, 14u) << "a filled part's length leaves out the terminator";
}

TEST(CrackUrl, SizesMissingPartsAsEmptyAndFillsThemAsEmpty) {
  char scratch[8] = "xxxxxxx";
  URL_COMPONENTSA uc = EmptyComponents();
  uc.lpszExtraInfo = scratch;
  uc.dwExtraInfoLength = 1;
  uc.lpszUserName = scratch + 2;
  uc.dwUserNameLength = 0;
  SetLastError(0);
  EXPECT_FALSE(InternetCrackUrlA("http://h/p", 0, 0, &uc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(uc.dwExtraInfoLength, 0u) << "a missing part fits a 1-byte buffer";
  EXPECT_EQ(scratch[0], '\0');
  EXPECT_EQ(uc.dwUserNameLength, 1u) << "a buffer of 0 bytes cannot even hold the terminator";
}

TEST(CrackUrl, PointsIntoTheCallersTextWhenGivenNoBuffers) {
  const char *url = "http://u:pw@host:81/path/x?q#f";
  URL_COMPONENTSA uc = EmptyComponents();
  uc.dwSchemeLength = uc.dwHostNameLength = uc.dwUserNameLength = uc.dwPasswordLength = uc.dwUrlPathLength = 1;
  uc.dwExtraInfoLength = 0;  // not wanted
  ASSERT_TRUE(InternetCrackUrlA(url, 0, 0, &uc)) << GetLastError();
  EXPECT_EQ(uc.lpszScheme, url);
  EXPECT_EQ(uc.dwSchemeLength, 4u);
  EXPECT_EQ(uc.lpszUserName, url + 7);
  EXPECT_EQ(uc.dwUserNameLength, 1u);
  EXPECT_EQ(uc.lpszPassword, url + 9);
  EXPECT_EQ(uc.dwPasswordLength, 2u);
  EXPECT_EQ(uc.lpszHostName, url + 12);
  EXPECT_EQ(uc.dwHostNameLength, 4u);
  EXPECT_EQ(uc.lpszUrlPath, url + 19);
  EXPECT_EQ(uc.dwUrlPathLength, 7u);
  EXPECT_EQ(uc.lpszExtraInfo, nullptr);
  EXPECT_EQ(uc.dwExtraInfoLength, 0u);

  URL_COMPONENTSA none = EmptyComponents();
  none.dwUserNameLength = 1;
  ASSERT_TRUE(InternetCrackUrlA("http://host/", 0, 0, &none));
  EXPECT_EQ(none.lpszUserName, nullptr) << "a missing part gets no pointer";
  EXPECT_EQ(none.dwUserNameLength, 0u);
}

TEST(CrackUrl, SizesAPathLongerThanAnyBuffer) {
  std::string long_path = "/" + std::string(100000, 'p');
  Cracked big = CrackIntoBuffers(("http://h" + long_path).c_str());
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(big.uc.dwUrlPathLength, long_path.size() + 1);
}

TEST(CrackUrl, RefusesBadInputWithAnErrorCode) {
  URL_COMPONENTSA uc = EmptyComponents();
  auto error_of = [&uc](const char *url, DWORD length = 0) {
    SetLastError(0);
    BOOL ok = InternetCrackUrlA(url, length, 0, &uc);
    return ok ? 0u : GetLastError();
  };
  EXPECT_EQ(error_of(nullptr), 87u);
  for (const char *bad : {"", "   ", "not a url", "http://", "http:/", "http://host:99999/", "http://host:8o/",
                          "http://[::1/", "http://ho st/", "gopher:nothing"}) {
    EXPECT_EQ(error_of(bad), 12005u) << bad;
  }
  EXPECT_EQ(error_of("foo://host/"), 12006u);
  EXPECT_EQ(uc.nScheme, INTERNET_SCHEME_UNKNOWN) << "an unknown scheme is reported as such";
  DWORD code = 0;
  char description[256] = "";
  DWORD size = sizeof description;
  ASSERT_TRUE(InternetGetLastResponseInfoA(&code, description, &size));
  EXPECT_EQ(code, 12006u);
  EXPECT_NE(std::string(description).find("foo://host/"), std::string::npos)
      << "the description should name the refused URL: " << description;

  SetLastError(0);
  EXPECT_FALSE(InternetCrackUrlA("http://h/", 0, 0, nullptr));
  EXPECT_EQ(GetLastError(), 87u);

  // A record of the 32-bit layout: its pointers sit where this layout keeps
  // lengths, so it is refused before anything is written.
  URL_COMPONENTSA old = EmptyComponents();
  old.dwStructSize = 60;
  old.dwSchemeLength = 1;
  SetLastError(0);
  EXPECT_FALSE(InternetCrackUrlA("http://h/", 0, 0, &old));
  EXPECT_EQ(GetLastError(), 87u);
  EXPECT_EQ(old.lpszScheme, nullptr);

  URL_COMPONENTSA bad = EmptyComponents();
  bad.lpszHostName = reinterpret_cast<LPSTR>(16);
  bad.dwHostNameLength = 100;
  SetLastError(0);
  EXPECT_FALSE(InternetCrackUrlA("http://h/", 0, 0, &bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS)) << "an unwritable buffer is an error, not a crash";
}

// ---- canonicalising ----

struct Canonical {
  BOOL ok = FALSE;
  DWORD error = 0;
  std::string text;
};

Canonical Canonicalize(const char *url, DWORD flags = 0) {
  char buffer[4096];
  DWORD size = sizeof buffer;
  Canonical c;
  SetLastError(0);
  c.ok = InternetCanonicalizeUrlA(url, buffer, &size, flags);
  c.error = GetLastError();
  if (c.ok) c.text.assign(buffer, size);
  return c;
}

TEST(CanonicalizeUrl, SizesTheResultInTwoPassesLikeTheClient) {
  const char *url = "http://127.0.0.1:8080/a/b c";
  char small[16];
  std::memset(small, ' ', sizeof small);
  DWORD size = sizeof small;
  SetLastError(0);
  ASSERT_FALSE(InternetCanonicalizeUrlA(url, small, &size, ICU_DECODE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  const std::string expected = "http://127.0.0.1:8080/a/b%20c";
  EXPECT_EQ(size, expected.size() + 1) << "the required size counts the terminator";
  EXPECT_EQ(std::string(small, sizeof small), std::string(16, ' ')) << "a failed call leaves the buffer alone";

  std::vector<char> exact(size);
  ASSERT_TRUE(InternetCanonicalizeUrlA(url, exact.data(), &size, ICU_DECODE)) << GetLastError();
  EXPECT_EQ(size, expected.size()) << "on success the length leaves out the terminator";
  EXPECT_EQ(std::string(exact.data()), expected);

  DWORD asking = 0;
  EXPECT_FALSE(InternetCanonicalizeUrlA(url, nullptr, &asking, 0));
  EXPECT_EQ(asking, expected.size() + 1);
}

TEST(CanonicalizeUrl, EncodesUnsafeCharactersAndResolvesDotSegments) {
  EXPECT_EQ(Canonicalize("http://h/a b/./c/../d<e>").text, "http://h/a%20b/d%3Ce%3E");
  EXPECT_EQ(Canonicalize("http://h").text, "http://h/");
  EXPECT_EQ(Canonicalize("  http://h/x?q=a b  ").text, "http://h/x?q=a%20b") << "blanks around the URL go";
  EXPECT_EQ(Canonicalize("http://h/100%").text, "http://h/100%") << "a percent sign stays by default";
  EXPECT_EQ(Canonicalize("http://h/100%", ICU_ENCODE_PERCENT).text, "http://h/100%25");
  EXPECT_EQ(Canonicalize("https://user:pw@[::1]:8443/x").text, "https://user:pw@[::1]:8443/x");
}

TEST(CanonicalizeUrl, FollowsEachFlag) {
  EXPECT_EQ(Canonicalize("http://h/%41%42%20c", ICU_DECODE).text, "http://h/AB%20c");
  EXPECT_EQ(Canonicalize("http://h/%41%42%20c", ICU_DECODE | ICU_NO_ENCODE).text, "http://h/AB c");
  EXPECT_EQ(Canonicalize("http://h/a b", ICU_NO_ENCODE).text, "http://h/a b");
  EXPECT_EQ(Canonicalize("http://h/a b{c}", ICU_ENCODE_SPACES_ONLY).text, "http://h/a%20b{c}");
  EXPECT_EQ(Canonicalize("http://h/a/../b/./c", ICU_NO_META).text, "http://h/a/../b/./c");
  EXPECT_EQ(Canonicalize("http://h/a b?x y#z w  ", ICU_BROWSER_MODE).text, "http://h/a%20b?x y#z w  ");
  EXPECT_EQ(Canonicalize("http://h/%7e?%7e", ICU_BROWSER_MODE | ICU_DECODE).text, "http://h/~?%7e");
}

TEST(CanonicalizeUrl, RefusesBadInputWithAnErrorCode) {
  char buffer[64];
  DWORD size = sizeof buffer;
  SetLastError(0);
  EXPECT_FALSE(InternetCanonicalizeUrlA(nullptr, buffer, &size, 0));
  EXPECT_EQ(GetLastError(), 87u);
  EXPECT_FALSE(InternetCanonicalizeUrlA("http://h/", buffer, nullptr, 0));
  EXPECT_EQ(GetLastError(), 87u);
  for (const char *bad : {"", "   ", "no scheme here", "http://", "http://host:70000/", "http://a b/"}) {
    Canonical c = Canonicalize(bad);
    EXPECT_FALSE(c.ok) << bad;
    EXPECT_EQ(c.error, 12005u) << bad;
  }
}

// ---- building ----

struct Created {
  BOOL ok = FALSE;
  DWORD error = 0;
  std::string url;
};

Created Create(URL_COMPONENTSA uc, DWORD flags = 0) {
  char buffer[1024];
  DWORD size = sizeof buffer;
  Created c;
  SetLastError(0);
  c.ok = InternetCreateUrlA(&uc, flags, buffer, &size);
  c.error = GetLastError();
  if (c.ok) c.url.assign(buffer, size);
  return c;
}

TEST(CreateUrl, BuildsUrlsFromPartsAndWritesOnlyUnusualPorts) {
  URL_COMPONENTSA uc = EmptyComponents();
  uc.nScheme = INTERNET_SCHEME_HTTPS;
  uc.lpszHostName = const_cast<LPSTR>("host.example");
  uc.nPort = 443;
  uc.lpszUrlPath = const_cast<LPSTR>("/a b");
  uc.lpszExtraInfo = const_cast<LPSTR>("?q=1");
  EXPECT_EQ(Create(uc).url, "https://host.example/a b?q=1");
  EXPECT_EQ(Create(uc, ICU_ESCAPE).url, "https://host.example/a%20b?q=1");
  uc.nPort = 8443;
  uc.lpszUserName = const_cast<LPSTR>("ann");
  uc.lpszPassword = const_cast<LPSTR>("pw");
  EXPECT_EQ(Create(uc).url, "https://ann:pw@host.example:8443/a b?q=1");

  URL_COMPONENTSA v6 = EmptyComponents();
  v6.lpszScheme = const_cast<LPSTR>("http");
  v6.lpszHostName = const_cast<LPSTR>("::1xyz");
  v6.dwHostNameLength = 3;  // a length cuts the text
  v6.nPort = 8080;
  v6.lpszUrlPath = const_cast<LPSTR>("x");
  EXPECT_EQ(Create(v6).url, "http://[::1]:8080/x");
}

TEST(CreateUrl, RebuildsWhatTheCrackerSplit) {
  for (const char *url : {"http://u:p@h:8080/p/q?x=1#f", "https://[::1]/", "ftp://files.example/pub/a.txt"}) {
    URL_COMPONENTSA uc = EmptyComponents();
    uc.dwSchemeLength = uc.dwHostNameLength = uc.dwUserNameLength = uc.dwPasswordLength = 1;
    uc.dwUrlPathLength = uc.dwExtraInfoLength = 1;
    ASSERT_TRUE(InternetCrackUrlA(url, 0, 0, &uc)) << url;
    // Pointer mode hands out texts that are not terminated at the part's end.
    Created c = Create(uc);
    EXPECT_EQ(c.url, url) << "error " << c.error;
  }
}

TEST(CreateUrl, SizesTheResultAndRefusesBadParts) {
  URL_COMPONENTSA uc = EmptyComponents();
  uc.lpszHostName = const_cast<LPSTR>("h");  // nScheme 0: the default scheme, http
  DWORD size = 3;
  char small[3];
  SetLastError(0);
  EXPECT_FALSE(InternetCreateUrlA(&uc, 0, small, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, sizeof("http://h"));

  URL_COMPONENTSA no_user = uc;
  no_user.lpszPassword = const_cast<LPSTR>("pw");
  EXPECT_EQ(Create(no_user).error, 87u);
  URL_COMPONENTSA no_host = EmptyComponents();
  no_host.nScheme = INTERNET_SCHEME_HTTP;
  EXPECT_EQ(Create(no_host).error, 87u);
  URL_COMPONENTSA odd = uc;
  const int unnamed = 13;  // beyond INTERNET_SCHEME_LAST
  std::memcpy(&odd.nScheme, &unnamed, sizeof unnamed);
  EXPECT_EQ(Create(odd).error, 12006u);
  URL_COMPONENTSA old = uc;
  old.dwStructSize = 60;
  EXPECT_EQ(Create(old).error, 87u);
  SetLastError(0);
  EXPECT_FALSE(InternetCreateUrlA(nullptr, 0, small, &size));
  EXPECT_EQ(GetLastError(), 87u);
}

}  // namespace
