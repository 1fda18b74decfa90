#include "tests/helpers/peers.h"

#include <gtest/gtest-spi.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/helpers/scoped_env.h"
#include "tests/helpers/scripted_server.h"

namespace movrek::test {
namespace {

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// curl is the independent client here: these tests check the launchers, not
// Movrek's own networking.
std::string Curl(std::vector<std::string> args, int* status = nullptr) {
  std::vector<std::string> argv{"curl", "-sS", "--max-time", "20"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  int s = RunCommand(argv, &out);
  if (status) *status = s;
  return out;
}

TEST(ChildProcess, StopTakesTheWholeProcessGroupDown) {
  TempDir dir;
  ChildProcess child;
  ASSERT_TRUE(child.Start({"sh", "-c", "sleep 100 & echo $! > grandchild; exec sleep 100"},
                          dir.File("log"), dir.path()))
      << child.error();
  pid_t grandchild = 0;
  for (int i = 0; i < 200 && grandchild == 0; ++i) {
    grandchild = std::atoi(dir.Read("grandchild").c_str());
    usleep(10000);
  }
  ASSERT_GT(grandchild, 0);
  child.Stop();
  EXPECT_FALSE(child.Running());
  // A killed orphan stays a zombie until init reaps it, which counts as gone.
  auto alive = [&] {
    std::string stat = ReadFileText("/proc/" + std::to_string(grandchild) + "/stat");
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
  };
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !alive();
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone) << "grandchild " << grandchild << " survived";
}

TEST(ChildProcess, ReportsMissingProgramsAndExitStatus) {
  ChildProcess child;
  TempDir dir;
  EXPECT_FALSE(child.Start({"movrek-no-such-program"}, dir.File("log")));
  EXPECT_TRUE(Contains(child.error(), "not found"));

  std::string out;
  EXPECT_EQ(RunCommand({"sh", "-c", "echo out; echo err >&2; exit 3"}, &out), 3);
  EXPECT_TRUE(Contains(out, "out") && Contains(out, "err")) << out;
}

TEST(RequirePeer, MissingProgramFailsOnCi) {
  ScopedEnv ci("CI", "true");
  EXPECT_FATAL_FAILURE(MOVREK_REQUIRE_PEER("movrek-no-such-peer"),
                       "not installed (required on CI)");
}

TEST(TempDir, IsRemovedWithItsContents) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    dir.Write("a/b/c.txt", "x");
    EXPECT_EQ(dir.Read("a/b/c.txt"), "x");
  }
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST(Certificates, ValidityAndIssuerAreWhatWasAskedFor) {
  MOVREK_REQUIRE_PEER("openssl");
  TempDir dir;
  struct Case {
    CertificateOptions::Validity validity;
    bool by_ca;
    const char* verify_says;
  } cases[] = {
      {CertificateOptions::Validity::kValid, false, ": OK"},
      {CertificateOptions::Validity::kValid, true, ": OK"},
      {CertificateOptions::Validity::kExpired, false, "certificate has expired"},
      {CertificateOptions::Validity::kNotYetValid, true, "certificate is not yet valid"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    CertificateOptions o;
    o.validity = c.validity;
    o.issued_by_ca = c.by_ca;
    Certificate cert;
    ASSERT_TRUE(GenerateCertificate(dir.path(), "c" + std::to_string(n++), o, &cert));
    EXPECT_EQ(cert.ca_path == cert.cert_path, !c.by_ca);
    std::string out;
    RunCommand({"openssl", "verify", "-CAfile", cert.ca_path, cert.cert_path}, &out);
    EXPECT_TRUE(Contains(out, c.verify_says)) << out;
  }
}

TEST(NginxServer, ServesFilesRedirectsAndLogsRequests) {
  MOVREK_REQUIRE_PEER("nginx");
  MOVREK_REQUIRE_PEER("curl");
  NginxServer nginx;
  nginx.WriteFile("index.html", "<a href=x>x</a>");
  nginx.WriteLargeFile("big.bin", 5 * 1000 * 1000 + 3);
  nginx.WriteFile("chunked/page.html", "a<!--# echo var=\"uri\" -->b");
  nginx.AddLocation("location = /r301 { return 301 /index.html; }");
  nginx.AddLocation("location /chunked/ { ssi on; ssi_types *; }");
  ASSERT_TRUE(nginx.Start());
  nginx.WriteFile("late.txt", "written after start");

  EXPECT_EQ(Curl({nginx.Url("/index.html")}), "<a href=x>x</a>");
  EXPECT_EQ(Curl({nginx.Url("/late.txt")}), "written after start");
  EXPECT_TRUE(Curl({nginx.Url("/big.bin")}) == PatternBytes(5 * 1000 * 1000 + 3));
  std::string redirect = Curl({"-i", nginx.Url("/r301")});
  EXPECT_TRUE(Contains(redirect, "301 Moved Permanently")) << redirect;
  EXPECT_TRUE(Contains(redirect, "/index.html")) << redirect;
  // Server-side includes make nginx send a body of unknown length: chunked.
  std::string chunked = Curl({"-i", nginx.Url("/chunked/page.html")});
  EXPECT_TRUE(Contains(chunked, "Transfer-Encoding: chunked")) << chunked;
  EXPECT_TRUE(Contains(chunked, "a/chunked/page.htmlb")) << chunked;

  Curl({"-A", "probe-agent", nginx.Url("/missing")});
  std::string log = nginx.WaitForAccessLog("probe-agent");
  EXPECT_TRUE(Contains(log, "\"GET /missing HTTP/1.1\" 404")) << log;
  EXPECT_TRUE(Contains(log, "host=\"127.0.0.1:" + std::to_string(nginx.http_port()) + "\"")) << log;
}

TEST(NginxServer, TlsListenerChoosesTheVirtualHostBySni) {
  MOVREK_REQUIRE_PEER("nginx");
  MOVREK_REQUIRE_PEER("openssl");
  MOVREK_REQUIRE_PEER("curl");
  NginxServer nginx;
  nginx.EnableTls();
  nginx.AddVirtualHost("a.test");
  nginx.AddVirtualHost("b.test");
  nginx.WriteFile("index.html", "default");
  nginx.WriteVirtualHostFile("a.test", "index.html", "site a");
  nginx.WriteVirtualHostFile("b.test", "index.html", "site b");
  ASSERT_TRUE(nginx.Start());

  EXPECT_EQ(Curl({"--cacert", nginx.ca_path(), nginx.TlsUrl("/index.html")}), "default");
  EXPECT_EQ(Curl({nginx.Url("/index.html")}), "default");
  const std::string port = std::to_string(nginx.https_port());
  for (const char* name : {"a.test", "b.test"}) {
    std::string body = Curl({"--cacert", nginx.VirtualHostCertPath(name), "--resolve",
                             std::string(name) + ":" + port + ":127.0.0.1",
                             "https://" + std::string(name) + ":" + port + "/index.html"});
    EXPECT_EQ(body, std::string("site ") + name[0]);
  }
  EXPECT_TRUE(Contains(nginx.WaitForAccessLog("sni=\"b.test\""), "sni=\"b.test\""));
}

TEST(NginxServer, BrokenConfigurationFailsWithTheLog) {
  MOVREK_REQUIRE_PEER("nginx");
  NginxServer nginx;
  nginx.AddLocation("this_is_no_directive;");
  auto started = nginx.Start();
  ASSERT_FALSE(started);
  EXPECT_TRUE(Contains(started.message(), "this_is_no_directive")) << started.message();
}

// The proxies relay to this origin.
class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MOVREK_REQUIRE_PEER("nginx");
    MOVREK_REQUIRE_PEER("curl");
    nginx.WriteFile("p.txt", "through the proxy");
    ASSERT_TRUE(nginx.Start());
  }
  NginxServer nginx;
};

TEST_F(ProxyTest, TinyproxyForwardsAndTunnelsWithBasicAuth) {
  MOVREK_REQUIRE_PEER("tinyproxy");
  TinyproxyServer proxy;
  proxy.SetBasicAuth("alice", "s3cret");
  ASSERT_TRUE(proxy.Start());
  const std::string port = std::to_string(proxy.port());

  EXPECT_TRUE(
      Contains(Curl({"-i", "-x", "http://127.0.0.1:" + port, nginx.Url("/p.txt")}), " 407 "));
  EXPECT_EQ(Curl({"-x", "http://alice:s3cret@127.0.0.1:" + port, nginx.Url("/p.txt")}),
            "through the proxy");
  // CONNECT to a port outside 443/563.
  EXPECT_EQ(Curl({"-p", "-x", "http://alice:s3cret@127.0.0.1:" + port, nginx.Url("/p.txt")}),
            "through the proxy")
      << proxy.Log();
}

TEST_F(ProxyTest, MicrosocksRelaysWithAndWithoutAuth) {
  MOVREK_REQUIRE_PEER("microsocks");
  MicrosocksServer open_socks;
  ASSERT_TRUE(open_socks.Start());
  MicrosocksServer auth_socks;
  auth_socks.SetAuth("bob", "pw");
  ASSERT_TRUE(auth_socks.Start());

  EXPECT_EQ(
      Curl({"-x", "socks5://127.0.0.1:" + std::to_string(open_socks.port()), nginx.Url("/p.txt")}),
      "through the proxy");
  const std::string auth_port = std::to_string(auth_socks.port());
  EXPECT_EQ(Curl({"-x", "socks5://bob:pw@127.0.0.1:" + auth_port, nginx.Url("/p.txt")}),
            "through the proxy");
  int status = 0;
  Curl({"-x", "socks5://bob:wrong@127.0.0.1:" + auth_port, nginx.Url("/p.txt")}, &status);
  EXPECT_NE(status, 0);
}

TEST(OpensslServer, ServesTlsWithTheRequestedCertificate) {
  MOVREK_REQUIRE_PEER("openssl");
  MOVREK_REQUIRE_PEER("curl");
  OpensslServer www;
  ASSERT_TRUE(www.Start());
  std::string page =
      Curl({"--cacert", www.ca_path(), "https://127.0.0.1:" + std::to_string(www.port()) + "/"});
  EXPECT_TRUE(Contains(page, "s_server")) << page;

  OpensslServer files;
  files.SetMode(OpensslServer::Mode::kFiles);
  CertificateOptions by_ca;
  by_ca.issued_by_ca = true;
  files.SetCertificate(by_ca);
  files.WriteFile("doc.html", "<p>tls file</p>");
  ASSERT_TRUE(files.Start());
  EXPECT_TRUE(
      Contains(Curl({"--cacert", files.ca_path(),
                     "https://localhost:" + std::to_string(files.port()) + "/doc.html", "--resolve",
                     "localhost:" + std::to_string(files.port()) + ":127.0.0.1"}),
               "<p>tls file</p>"));

  OpensslServer expired;
  CertificateOptions old;
  old.validity = CertificateOptions::Validity::kExpired;
  expired.SetCertificate(old);
  ASSERT_TRUE(expired.Start());
  int status = 0;
  std::string refused = Curl(
      {"--cacert", expired.ca_path(), "https://127.0.0.1:" + std::to_string(expired.port()) + "/"},
      &status);
  EXPECT_NE(status, 0);
  EXPECT_TRUE(Contains(refused, "expired")) << refused;
}

}  // namespace
}  // namespace movrek::test
