// Test helpers of the transport tests: a private network namespace for the
// whole test program (so fixed ports never meet other programs on the
// machine), log capture, and small socket helpers.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/ip_port.h"
#include "foundation/log.h"
#include "foundation/str.h"

// Enters a new network (and mount) namespace with the loopback interface up.
// Must run while the program has one thread. Returns false when the system
// does not allow it (not root); the result of the first call is kept.
inline bool enter_private_network() {
  static int state = 0;  // 0 not tried, 1 inside, -1 refused
  if (state) return state > 0;
  state = -1;
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return false;
  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
  up = up && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  close(s);
  if (up) state = 1;
  return up;
}

// Enters the namespace before the first test of the program runs.
class private_network_env : public ::testing::Environment {
 public:
  void SetUp() override { enter_private_network(); }
};
inline ::testing::Environment* const private_network_registered =
    ::testing::AddGlobalTestEnvironment(new private_network_env);

// Skips the current test when the namespace could not be entered.
#define REQUIRE_PRIVATE_NETWORK()                                 \
  do {                                                            \
    if (!enter_private_network())                                 \
      GTEST_SKIP() << "needs a private network namespace (root)"; \
  } while (0)

inline std::string std_of(const str& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.length());
}

// Every log text recorded so far.
inline std::vector<std::string> log_texts() {
  std::vector<std::string> out;
  log_mutex.lock();
  for (const log_entry& e : log_entries) out.push_back(std_of(e.text));
  log_mutex.unlock();
  return out;
}

// The level of the first entry with exactly this text; -1 when none.
inline int log_level_of(const std::string& text) {
  int level = -1;
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    if (std_of(e.text) == text) {
      level = e.level;
      break;
    }
  log_mutex.unlock();
  return level;
}

// A fixture with the log on at level 9 and empty at the start of each test.
class logged_test : public ::testing::Test {
 protected:
  void SetUp() override {
    log_reset_state();
    log_up = true;
    set_log_level(9);
    set_log_length(-1);
  }
  void TearDown() override { log_reset_state(); }
};

inline str loopback4() { return ip_from_text("127.0.0.1"); }
inline str loopback6() { return ip_from_text("::1"); }

inline ip_port endpoint(const char* address, int port) {
  ip_port p;
  p.address = ip_from_text(address);
  p.port = port;
  return p;
}
