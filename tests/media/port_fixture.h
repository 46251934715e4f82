// A clean call port table for each test: every port freed, the rotation at
// slot 0, settings at their defaults, the cached port range and bindings
// forgotten, both address families on, the log captured.
// The test program runs in a private network namespace (see net_fixture.h).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>

#include "../transport/net_fixture.h"
#include "bus/queues.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "media/handlers/bus_handlers.h"
#include "media_log.h"

namespace media_test {

inline void free_all_ports() {
  for (int i = 0; i < call_port_count; ++i)
    if (!call_ports[i].is_free()) call_port_free(i);
  call_port_index.clear();
  call_port_index2.clear();
  call_port_next = 0;
}

inline void drop_ctrl_queue() {
  ctrl_queue_mutex.lock();
  ctrl_queue.clear();
  ctrl_queue_mutex.unlock();
}

// Texts posted to the application since the last drop.
inline std::vector<std::string> ctrl_texts() {
  std::vector<std::string> out;
  ctrl_queue_mutex.lock();
  for (const str& t : ctrl_queue) out.push_back(text_of(t));
  ctrl_queue_mutex.unlock();
  return out;
}

// Raises the soft open-file limit to the hard one (a full table holds 2048
// sockets).
inline void raise_file_limit() {
  rlimit r;
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

class port_test : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    settings_assign_defaults();
    codec_registry_init();
    media_set_bus_handlers();
    call_port_settings_reset_for_test();
    system_ipv4 = true;
    system_ipv6 = true;
    std::srand(20);
    log_capture_start();
    drop_ctrl_queue();
  }
  void TearDown() override {
    free_all_ports();
    drop_ctrl_queue();
    settings_assign_defaults();
    call_port_settings_reset_for_test();
    log_capture_stop();
  }

  // Allocates and sets up a port under call_id#tag.
  int leg(const char* call_id, const char* tag) {
    int i = call_port_allocate(str(call_id), str(tag));
    if (i >= 0) call_ports[i].setup(str(call_id) + str("#") + str(tag));
    return i;
  }
};

}  // namespace media_test
