// Requests through tinyproxy: a named proxy list, the bypass list, proxy
// credentials, tunnels for secure requests, and the platform's own proxy
// configuration read from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "internet_test_util.h"
#include "loopback_servers.h"
#include "pac_scripts.h"

namespace {

using wintest::OpenRequest;
using zemtest::Reply;

bool CameThroughProxy(const zemtest::ReceivedRequest &request) {
  return request.Header("Via").find("zemproxy") != std::string::npos;
}

TEST(Proxies, ANamedProxyCarriesRequestsExceptThoseBypassed) {
  zemtest::ScriptedServer server;
  zemtest::TinyProxy proxy;
  ASSERT_TRUE(server.ok() && proxy.ok());
  server.Answer("*", Reply::Ok("through"));
  struct Case {
    std::string list;
    const char *bypass;
    const char *host;
    bool proxied;
  };
  const std::string address = proxy.Address();
  const Case cases[] = {
      {address, nullptr, "127.0.0.1", true},
      {"http=" + address, "", "127.0.0.1", true},
      {"http://" + address, "other.example;10.*", "127.0.0.1", true},
      {"https=" + address, nullptr, "127.0.0.1", false},  // no proxy serves plain HTTP
      {address, "127.0.0.*", "127.0.0.1", false},
      {address, "<local>", "localhost", false},  // a name without dots
      {address, "<local>", "127.0.0.1", true},
  };
  for (const Case &c : cases) {
    server.ClearReceived();
    OpenRequest r(server.port(), "GET", "/p", 0, INTERNET_OPEN_TYPE_PROXY, c.list.c_str(), c.bypass, c.host);
    ASSERT_TRUE(r.Send()) << c.list << " / " << (c.bypass ? c.bypass : "") << ": " << GetLastError();
    EXPECT_EQ("through", wintest::ReadBody(r.request));
    ASSERT_EQ(1u, server.RequestCount());
    EXPECT_EQ(c.proxied, CameThroughProxy(server.Received()[0]))
        << "list \"" << c.list << "\", bypass \"" << (c.bypass ? c.bypass : "") << "\", host " << c.host;
  }
}

TEST(Proxies, ProxyCredentialsAnswerTheProxysChallenge) {
  zemtest::ScriptedServer server;
  zemtest::TinyProxy proxy("puser", "ppass");
  ASSERT_TRUE(server.ok() && proxy.ok());
  server.Answer("*", Reply::Ok("allowed"));
  const std::string list = proxy.Address();
  {
    OpenRequest r(server.port(), "GET", "/", 0, INTERNET_OPEN_TYPE_PROXY, list.c_str());
    ASSERT_TRUE(r.Send());
    EXPECT_EQ(407u, wintest::StatusCode(r.request)) << "without credentials the proxy's refusal is the answer";
    EXPECT_NE("", wintest::QueryText(r.request, HTTP_QUERY_PROXY_AUTHENTICATE));
  }
  OpenRequest r(server.port(), "GET", "/", 0, INTERNET_OPEN_TYPE_PROXY, list.c_str());
  ASSERT_TRUE(InternetSetOptionA(r.connection, INTERNET_OPTION_PROXY_USERNAME, const_cast<char *>("puser"), 5));
  ASSERT_TRUE(InternetSetOptionA(r.connection, INTERNET_OPTION_PROXY_PASSWORD, const_cast<char *>("ppass"), 5));
  ASSERT_TRUE(r.Send());
  EXPECT_EQ(200u, wintest::StatusCode(r.request));
  EXPECT_EQ("allowed", wintest::ReadBody(r.request));
  EXPECT_EQ(0u, server.Received().back().HeaderCount("Proxy-Authorization")) << "the proxy's credentials stay with it";
}

TEST(Proxies, SecureRequestsTunnelThroughTheProxy) {
  zemtest::NginxServer nginx;
  zemtest::TinyProxy open_proxy;
  zemtest::TinyProxy closed_proxy("puser", "ppass");
  ASSERT_TRUE(nginx.ok() && open_proxy.ok() && closed_proxy.ok());
  nginx.WriteFile("t.txt", "tunnelled");
  setenv("SSL_CERT_FILE", nginx.ca_file().c_str(), 1);
  const std::string open_list = open_proxy.Address(), closed_list = closed_proxy.Address();
  {
    OpenRequest r(nginx.https_port(), "GET", "/t.txt", INTERNET_FLAG_SECURE, INTERNET_OPEN_TYPE_PROXY,
                  open_list.c_str(), nullptr, "localhost");
    ASSERT_TRUE(r.Send()) << GetLastError() << " " << wintest::LastResponseText();
    EXPECT_EQ("tunnelled", wintest::ReadBody(r.request));
  }
  OpenRequest r(nginx.https_port(), "GET", "/t.txt", INTERNET_FLAG_SECURE, INTERNET_OPEN_TYPE_PROXY,
                closed_list.c_str(), nullptr, "localhost");
  ASSERT_TRUE(r.Send()) << GetLastError() << " " << wintest::LastResponseText();
  EXPECT_EQ(407u, wintest::StatusCode(r.request)) << "a refused tunnel is answered like a refused request";
  unsetenv("SSL_CERT_FILE");
}

class ProxyEnvironment : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() { zemtest::ClearProxyEnvironment(); }
  struct Answer {
    DWORD access = 0;
    std::string proxy, bypass;
  };
  static Answer QueryPlatformProxy() {
    DWORD size = 0;
    Answer answer;
    EXPECT_FALSE(InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, nullptr, &size));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    std::string buffer(size, '\0');
    EXPECT_TRUE(InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, buffer.data(), &size));
    const auto *info = reinterpret_cast<const INTERNET_PROXY_INFO *>(buffer.data());
    answer.access = info->dwAccessType;
    answer.proxy = info->lpszProxy != nullptr ? info->lpszProxy : "";
    answer.bypass = info->lpszProxyBypass != nullptr ? info->lpszProxyBypass : "";
    return answer;
  }
};

TEST_F(ProxyEnvironment, WithoutProxiesTheConfigurationIsDirect) {
  const Answer answer = QueryPlatformProxy();
  EXPECT_EQ(static_cast<DWORD>(INTERNET_OPEN_TYPE_DIRECT), answer.access);
  EXPECT_EQ("", answer.proxy);
}

TEST_F(ProxyEnvironment, ProxiesBecomeAPerSchemeListAndNoProxyTheBypassList) {
  setenv("http_proxy", "http://user:p%40ss@proxy.example:3128", 1);
  setenv("HTTPS_PROXY", "secure-proxy.example:8443", 1);
  setenv("no_proxy", "example.com, .internal,10.0.0.1", 1);
  const Answer answer = QueryPlatformProxy();
  EXPECT_EQ(static_cast<DWORD>(INTERNET_OPEN_TYPE_PROXY), answer.access);
  EXPECT_EQ("http=proxy.example:3128 https=secure-proxy.example:8443", answer.proxy);
  EXPECT_EQ("example.com;*.example.com;*.internal;10.0.0.1", answer.bypass);
}

TEST_F(ProxyEnvironment, APreconfiguredSessionUsesTheEnvironmentsProxyAndCredentials) {
  zemtest::ScriptedServer server;
  zemtest::TinyProxy proxy("envuser", "envpass");
  ASSERT_TRUE(server.ok() && proxy.ok());
  server.Answer("*", Reply::Ok("via environment"));
  // The password comes percent-encoded, as URLs carry it.
  setenv("http_proxy", ("http://envuser:env%70ass@" + proxy.Address()).c_str(), 1);
  for (DWORD access : {INTERNET_OPEN_TYPE_PRECONFIG, INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY}) {
    server.ClearReceived();
    OpenRequest r(server.port(), "GET", "/", 0, access);
    ASSERT_TRUE(r.Send()) << access;
    EXPECT_EQ(200u, wintest::StatusCode(r.request)) << access;
    EXPECT_TRUE(CameThroughProxy(server.Received().at(0))) << access;
  }
  server.ClearReceived();
  OpenRequest direct(server.port(), "GET", "/", 0, INTERNET_OPEN_TYPE_DIRECT);
  ASSERT_TRUE(direct.Send());
  EXPECT_FALSE(CameThroughProxy(server.Received().at(0))) << "direct access ignores the environment";
}

}  // namespace
