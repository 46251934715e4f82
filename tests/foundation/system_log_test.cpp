#include "foundation/system_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "../support/temp_dir.h"

namespace {

// A datagram listener at /dev/log, the socket the C library's syslog sends
// to. Only where no system log daemon owns that path.
class DevLogListener {
 public:
  bool open() {
    struct stat st;
    if (lstat("/dev/log", &st) == 0) return false;
    fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/dev/log");
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      fd = -1;
      return false;
    }
    return true;
  }
  ~DevLogListener() {
    if (fd >= 0) {
      ::close(fd);
      unlink("/dev/log");
    }
  }
  // The next datagram that contains `needle`, or "" after five seconds.
  std::string wait_for(const std::string& needle) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[2048];
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) continue;
      std::string msg(buf, size_t(n));
      if (msg.find(needle) != std::string::npos) return msg;
    }
    return "";
  }
  int fd = -1;
};

TEST(SystemLog, NoticesReachDevLogAsDaemonNotices) {
  DevLogListener listener;
  if (!listener.open()) GTEST_SKIP() << "/dev/log is in use or cannot be bound";

  syslog_open();
  syslog_write(str("restore from 100%s %d%%n"));
  std::string own =
      listener.wait_for("PBX[" + std::to_string(getpid()) + "]: restore from");
  EXPECT_EQ(own.substr(0, 4), "<29>");  // daemon (3) * 8 + notice (5)
  std::string tag =
      "PBX[" + std::to_string(getpid()) + "]: restore from 100%s %d%%n";
  EXPECT_NE(own.find(tag), std::string::npos) << own;

  // The server says "Starting up" before anything else.
  temp_dir tmp;
  ASSERT_FALSE(tmp.path.empty());
  const char* tmpl = tmp.path.c_str();
  // The server stays up: no listening port of its own here (it runs outside
  // any network namespace), and its pid file to stop it afterwards.
  std::string settings = std::string(tmpl) + "/pbx.xml";
  FILE* f = std::fopen(settings.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(
      "<pbx-config><ip_snmp_port>0</ip_snmp_port><ip_tftp_port>0</"
      "ip_tftp_port><ip_sip_udp_port>0</ip_sip_udp_port><ip_sip_tcp_port>0</"
      "ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port></pbx-config>",
      f);
  std::fclose(f);
  std::string pid_file = std::string(tmpl) + "/deravud.pid";
  std::string program = std::string(DERAVUD_BINARY_DIR) + "/deravud";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(program.c_str(), program.c_str(), "--dir", tmpl, "--pidfile",
          pid_file.c_str(), "--http-port", "0", "--https-port", "0",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Other programs may log meanwhile: wait for this child's line.
  std::string started =
      listener.wait_for("PBX[" + std::to_string(child) + "]: Starting up");
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(started.substr(0, 4), "<29>");
  EXPECT_NE(started.find("PBX[" + std::to_string(child) + "]: Starting up"),
            std::string::npos)
      << started;
  // The daemon that the child became.
  FILE* p = std::fopen(pid_file.c_str(), "r");
  ASSERT_NE(p, nullptr);
  int daemon_pid = 0;
  EXPECT_EQ(std::fscanf(p, "%d", &daemon_pid), 1);
  std::fclose(p);
  ASSERT_GT(daemon_pid, 1);
  kill(daemon_pid, SIGTERM);
  for (int i = 0; i < 200 && kill(daemon_pid, 0) == 0; ++i) usleep(10000);
}

}  // namespace
