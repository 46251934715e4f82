#include "foundation/system_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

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
  char tmpl[] = "/tmp/system_log_test_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string program = std::string(DERAVUD_BINARY_DIR) + "/deravud";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(program.c_str(), program.c_str(), "--dir", tmpl,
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
  std::string cmd = std::string("rm -rf '") + tmpl + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
