// The client role against gnutls-serv on loopback: the three suites with
// server keys of several sizes, data written before the handshake, the
// checks of the server's chain, its dates and its name, and a server that
// asks for a client certificate.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "../support/shell.h"
#include "../support/temp_dir.h"
#include "foundation/encoding.h"
#include "tls/root_certificates.h"
#include "tls/server_certificate.h"
#include "tls/tls_session.h"

namespace {

// GnuTLS priority strings. NONE clears the list, so the server can agree only to the one version,
// cipher, MAC and key exchange added after it, and a finished handshake proves that exact suite.
// The tests compare these constants by pointer, so pass them on as they are, not copied.
const char* const suite_3des =
    "NONE:+VERS-TLS1.0:+3DES-CBC:+SHA1:+RSA:+COMP-NULL:+SIGN-ALL";
const char* const suite_rc4_sha =
    "NONE:+VERS-TLS1.0:+ARCFOUR-128:+SHA1:+RSA:+COMP-NULL:+SIGN-ALL";
const char* const suite_rc4_md5 =
    "NONE:+VERS-TLS1.0:+ARCFOUR-128:+MD5:+RSA:+COMP-NULL:+SIGN-ALL";
// The two TLS 1.2 strings differ only in the key exchange group, X25519 here and SECP256R1 below,
// so the client's handling of each group is forced in turn.
const char* const suite_tls12 =
    "NONE:+VERS-TLS1.2:+AES-128-GCM:+AEAD:+ECDHE-RSA:+CURVE-X25519:+COMP-NULL:"
    "+SIGN-RSA-SHA256";
const char* const suite_tls12_p256 =
    "NONE:+VERS-TLS1.2:+AES-128-GCM:+AEAD:+ECDHE-RSA:+GROUP-SECP256R1:"
    "+COMP-NULL:+SIGN-RSA-SHA256";

// command -v prints nothing when the program is not on the path, so an empty line means it is
// absent.
bool have_gnutls_serv() { return shell_line("command -v gnutls-serv") != ""; }

// One gnutls-serv echo server on a free port, killed at the end.
struct echo_server {
  // Read by the tests after construction. It is the port of the last attempt, which may differ
  // from the first one computed.
  int port = 0;
  // Stays -1 when no attempt led to a listening server. Callers assert that it is above 0 before
  // they use the port.
  pid_t pid = -1;
  echo_server(const temp_dir& d, const std::string& priority,
              const std::string& extra, const std::string& prefix = "") {
    // Counts servers across the whole process, so two that live at the same time in one test start
    // from different ports.
    static int next = 0;
    // The process id spreads parallel test programs over 20000 to 39999. Process 4321 gives 20000
    // + 321 * 10 = 23210, and its servers then take 23210, 23211 and so on, back to 23210 after
    // ten.
    port = 20000 + int(getpid() % 2000) * 10 + next++ % 10;
    for (int attempt = 0; attempt < 20 && pid < 0; attempt++) {
      // An empty priority: prefix is a whole command ending before a port.
      std::string cmd =
          priority.empty()
              ? prefix + std::to_string(port) + " >" + d / "serv.log" + " 2>&1"
              : prefix + "exec gnutls-serv --echo --crlf -p " +
                    std::to_string(port) + " --x509certfile " + d / "c.pem" +
                    " --x509keyfile " + d / "k.pem" + " --priority '" +
                    priority + "' " + extra + " >" + d / "serv.log" + " 2>&1";
      // Both command forms use exec, so the shell is replaced by the server and p is the server's
      // own process id. Without exec the kill would hit the shell and could leave the server
      // running.
      pid_t p = fork();
      if (p == 0) {
        // Points GnuTLS at the nearly empty file from SetUp in place of the system's policy, which
        // on many systems disables TLS 1.0 and RC4 and would make those suites fail.
        setenv("GNUTLS_SYSTEM_PRIORITY_FILE", (d / "gnutls.conf").c_str(), 1);
        execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
        // Reached only if execl fails. _exit leaves without running the parent's exit handlers or
        // flushing its copied buffers.
        _exit(127);
      }
      // Waits up to 100 * 50 ms = 5 s for the server to listen. The probe connection is closed at
      // once, so the server sees one client that says nothing before the real one.
      for (int i = 0; i < 100; i++) {
        if (connect_ok()) {
          pid = p;
          break;
        }
        usleep(50000);
      }
      if (pid < 0) {
        // The child is ended and reaped before the next try, which moves 7 ports on. The command
        // is built inside the loop, so it picks up the new port.
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
        port += 7;
      }
    }
  }
  ~echo_server() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      // Reaps the child, so no zombie is left and the process is really gone when the destructor
      // returns.
      waitpid(pid, nullptr, 0);
    }
  }
  bool connect_ok() const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, (sockaddr*)&a, sizeof a) == 0;
    close(fd);
    return ok;
  }
};

// Runs a client session over a socket to the port: writes data first, then
// passes bytes until the echo holds it or the session closes or 5 s pass.
// Returns the echoed data; the last output's first record is in alert.
std::string run_client(int port, const std::string& data, tls_session& s,
                       std::string* alert = nullptr) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (sockaddr*)&a, sizeof a) != 0) return "no connect";
  // Written before a single byte has been exchanged, so the session has to hold the data until the
  // handshake is done.
  s.write(str(data.c_str()));
  std::string echoed;
  // Each pass waits at most 50 ms in poll, so 100 idle passes make the 5 s limit. Empty data would
  // end the loop before the handshake starts.
  for (int i = 0; i < 100 && echoed.size() < data.size(); i++) {
    str out = s.take_output();
    if (!out.empty()) {
      // A closed session's output ends in its alert. It is copied before the write, so the caller
      // gets it even if the server has already gone.
      if (s.is_closed() && alert)
        *alert = std::string(out.data(), size_t(out.length()));
      if (write(fd, out.data(), size_t(out.length())) < 0) break;
    }
    // Checked after the write, so that the alert still reaches the server.
    if (s.is_closed()) break;
    pollfd p{fd, POLLIN, 0};
    // A timeout is not an end: the next pass looks for output again and goes on waiting.
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    s.process(str(buf, int(n)));
    str in = s.take_input();
    echoed.append(in.data(), size_t(in.length()));
  }
  // The last process call may have produced output that no further pass picked up. It is handed to
  // the caller but no longer sent.
  str out = s.take_output();
  if (!out.empty() && alert)
    *alert = std::string(out.data(), size_t(out.length()));
  close(fd);
  return echoed;
}

class TlsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_gnutls_serv()) GTEST_SKIP() << "gnutls-serv not installed";
    // An overrides section without entries: echo_server names this file as the GnuTLS policy, so
    // nothing is disabled.
    dir.write("gnutls.conf", "[overrides]\n");
    std::system(("mkdir -p " + dir.path + "/certs").c_str());
  }
  // The root list belongs to the process, not to the fixture. Loading from a path that does not
  // exist empties it, so one test's root is not trusted in the next.
  void TearDown() override { load_root_certificates_from(str("/nonexistent")); }
  // A key and self-signed certificate for the name, as gnutls-serv's;
  // trusted: the certificate becomes a root.
  void make_pair(int bits, const std::string& cn, bool trusted,
                 const std::string& prefix = "") {
    // The prefix goes in front of openssl, so "faketime -f -60d " makes a certificate valid from
    // 60 to 30 days ago, already expired for the client.
    shell_output(prefix + "openssl req -x509 -newkey rsa:" +
                 std::to_string(bits) + " -nodes -keyout " + dir / "k.pem" +
                 " -out " + dir / "c.pem" + " -days 30 -subj /CN=" + cn +
                 " -addext subjectAltName=DNS:" + cn + " >/dev/null 2>&1");
    // Clears the root of an earlier call in the same test. Otherwise an untrusted pair would be
    // checked against a stale list.
    std::system(("rm -f " + dir.path + "/certs/*").c_str());
    if (trusted)
      std::system(
          ("cp " + dir / "c.pem" + " " + dir.path + "/certs/serv.cer").c_str());
    // Reloaded in the untrusted case too, where the empty directory leaves no roots.
    load_root_certificates_from(str((dir.path + "/certs").c_str()));
  }
  temp_dir dir;
};

TEST_F(TlsClientTest, EverySuiteAndKeySizeEchoesDataWrittenFirst) {
  for (int bits : {1024, 2048, 4096}) {
    make_pair(bits, "echo.test", true);
    for (const char* suite : {suite_tls12, suite_tls12_p256, suite_3des,
                              suite_rc4_sha, suite_rc4_md5}) {
      echo_server server(dir, suite, "-a");
      ASSERT_GT(server.pid, 0);
      tls_session s(true);
      // 22 + 20000 + 2 = 20024 bytes, above the 16384 that one TLS record may carry, so the data
      // has to cross in several records.
      std::string data =
          "MAIL FROM:<pbx@test>\r\n" + std::string(20000, 'q') + "\r\n";
      std::string echoed = run_client(server.port, data, s);
      // Compared inside EXPECT_TRUE so that a failure prints the size and the first 40 bytes, not
      // 20 KB twice.
      EXPECT_TRUE(echoed == data)
          << bits << " " << suite << ": " << echoed.size() << " bytes, "
          << echoed.substr(0, 40);
      EXPECT_TRUE(s.is_established());
      bool tls12 = suite == suite_tls12 || suite == suite_tls12_p256;
      // 0x0303 is TLS 1.2 and 0x0301 is TLS 1.0. Below, 0x1d is X25519 and 0x17 is P-256.
      EXPECT_EQ(s.version(), tls12 ? 0x0303 : 0x0301) << suite;
      if (tls12) EXPECT_EQ(s.group(), suite == suite_tls12 ? 0x1d : 0x17);
    }
  }
}

TEST_F(TlsClientTest, Tls12AgainstOpensslServer) {
  make_pair(2048, "echo.test", true);
  struct {
    const char* groups;
    int group;
  } rows[] = {{"X25519", 0x1d}, {"P-256", 0x17}};
  for (const auto& r : rows) {
    echo_server server(dir, "", "",
                       std::string("exec openssl s_server -rev "
                                   "-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256"
                                   " -groups ") +
                           r.groups + " -cert " + dir / "c.pem" + " -key " +
                           dir / "k.pem" + " -accept 127.0.0.1:");
    ASSERT_GT(server.pid, 0);
    tls_session s(true);
    s.set_peer_name(str("echo.test"));
    // s_server -rev answers each line reversed.
    std::string data = "olleh " + std::string(3000, 'z') + "\n";
    std::string answer = run_client(server.port, data, s);
    // The reversed line starts with the 3000 z and ends in " hello", so the front of the answer
    // shows that the server read the whole line.
    EXPECT_EQ(answer.substr(0, 3000), std::string(3000, 'z')) << r.groups;
    EXPECT_TRUE(s.is_established());
    // The code of ECDHE-RSA-AES128-GCM-SHA256, the one cipher the server was started with.
    EXPECT_EQ(s.suite_code(), 0xC02F);
    EXPECT_EQ(s.group(), r.group) << r.groups;
    s.close_notify();
  }
}

TEST_F(TlsClientTest, TheServersChainDatesAndNameAreChecked) {
  // Each row breaks one thing and keeps the rest valid: no trusted root gives 48 (unknown_ca), a
  // wrong name 42 (bad_certificate), past dates 45 (certificate_expired).
  struct {
    bool trusted;
    const char* name;
    const char* prefix;
    int alert;
  } cases[] = {
      {false, "", "", 48},
      {true, "other.test", "", 42},
      {true, "", "faketime -f -60d ", 45},
  };
  for (const auto& c : cases) {
    make_pair(1024, "echo.test", c.trusted, c.prefix);
    echo_server server(dir, suite_3des, "-a");
    ASSERT_GT(server.pid, 0);
    tls_session s(true);
    // An empty name leaves the peer name unset, so the rows about trust and dates do not depend on
    // the name check.
    if (*c.name) s.set_peer_name(str(c.name));
    std::string alert;
    EXPECT_EQ(run_client(server.port, "secret data\r\n", s, &alert), "");
    EXPECT_TRUE(s.is_closed());
    // An unencrypted alert is 5 header bytes, the level and the description, 7 in all, so alert[6]
    // is the description.
    ASSERT_EQ(alert.size(), 7u) << c.alert;
    EXPECT_EQ(int((unsigned char)alert[6]), c.alert);
  }
}

// A chain whose issuer bears the trusted root's name but not its key: the
// leaf is signed by an impostor "Test Root" the server sends along, the
// client trusts the real one. Refused as signed by no trusted root, so
// names alone never make a chain.
TEST_F(TlsClientTest, AChainNamingTheRootWithoutItsKeyIsRefused) {
  std::string d = dir.path;
  std::string root =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=Test "
      "Root' -addext basicConstraints=critical,CA:TRUE -addext "
      "keyUsage=critical,keyCertSign ";
  // Both roots get the same subject but their own keys. The fake one signs the leaf, and c.pem
  // holds leaf and fake root in the order a server sends them. The steps are joined by &&, so "ok"
  // appears only if each one worked.
  ASSERT_EQ(shell_line(root + "-keyout " + d + "/real.key -out " + d +
                       "/real.pem >/dev/null 2>&1 && " + root + "-keyout " + d +
                       "/fake.key -out " + d +
                       "/fake.pem >/dev/null 2>&1 "
                       "&& openssl req -newkey rsa:2048 -nodes -subj "
                       "/CN=echo.test -keyout " +
                       d + "/k.pem -out " + d +
                       "/leaf.csr >/dev/null 2>&1 && printf "
                       "'subjectAltName=DNS:echo.test\\n' >" +
                       d + "/ext && openssl x509 -req -in " + d +
                       "/leaf.csr -CA " + d + "/fake.pem -CAkey " + d +
                       "/fake.key "
                       "-CAcreateserial -days 30 -extfile " +
                       d + "/ext -out " + d +
                       "/leaf.pem >/dev/null 2>&1 && cat " + d + "/leaf.pem " +
                       d + "/fake.pem >" + d + "/c.pem && echo ok"),
            "ok");
  // Only the real root goes into the trusted directory; the fake one reaches the client solely
  // through the server's chain.
  std::system(("rm -f " + d + "/certs/* && cp " + d + "/real.pem " + d +
               "/certs/root.cer")
                  .c_str());
  load_root_certificates_from(str((d + "/certs").c_str()));
  echo_server server(dir, suite_tls12, "-a");
  ASSERT_GT(server.pid, 0);
  tls_session s(true);
  s.set_peer_name(str("echo.test"));
  std::string alert;
  EXPECT_EQ(run_client(server.port, "secret data\r\n", s, &alert), "");
  EXPECT_TRUE(s.is_closed());
  ASSERT_EQ(alert.size(), 7u);
  EXPECT_EQ(int((unsigned char)alert[6]), tls_alert_unknown_ca);
  // The same leaf with the real root's signature passes.
  ASSERT_EQ(shell_line("openssl x509 -req -in " + d + "/leaf.csr -CA " + d +
                       "/real.pem -CAkey " + d +
                       "/real.key -CAcreateserial "
                       "-days 30 -extfile " +
                       d + "/ext -out " + d +
                       "/leaf.pem >/dev/null 2>&1 && cat " + d + "/leaf.pem " +
                       d + "/real.pem >" + d + "/c.pem && echo ok"),
            "ok");
  // A new server is needed because the first one was started with the old chain. The key in k.pem
  // still fits, as the leaf is signed again from the same request.
  echo_server good(dir, suite_tls12, "-a");
  ASSERT_GT(good.pid, 0);
  tls_session t(true);
  t.set_peer_name(str("echo.test"));
  EXPECT_EQ(run_client(good.port, "secret data\r\n", t), "secret data\r\n");
}

TEST_F(TlsClientTest, AClientCertificateIsSentWhenAsked) {
  make_pair(2048, "echo.test", true);
  // The client's own pair, also trusted by the server.
  std::string own =
      shell_output("openssl req -x509 -newkey rsa:2048 -nodes -keyout " +
                   dir / "ok.pem" + " -out " + dir / "oc.pem" +
                   " -days 30 -subj /CN=pbx >/dev/null 2>&1; "
                   "cat " +
                   dir / "oc.pem" + "; openssl rsa -traditional -in " +
                   dir / "ok.pem" + " 2>/dev/null");
  // The client presents the pair loaded here, although the function is named for the server. The
  // text holds the certificate first and then the key in the traditional RSA form.
  load_server_certificate(str(own.c_str()), false);
  // The proof of the client's key is signed differently in the two versions: over MD5 and SHA-1
  // together in TLS 1.0, over a hash named with the signature in TLS 1.2.
  for (const char* suite : {suite_3des, suite_tls12}) {
    // The client's certificate is self-signed, so it is given to the server as its own authority;
    // otherwise its verification would fail.
    echo_server server(dir, suite,
                       "--verify-client-cert --x509cafile=" + dir / "oc.pem");
    ASSERT_GT(server.pid, 0);
    tls_session s(true);
    std::string data = "hello with a certificate\r\n";
    EXPECT_EQ(run_client(server.port, data, s), data) << suite;
    EXPECT_TRUE(s.is_established());
  }
}

}  // namespace
