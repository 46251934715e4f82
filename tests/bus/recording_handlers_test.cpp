// The recording and file commands in the core, on real call ports.
#include <gtest/gtest.h>

#include "../media/port_fixture.h"
#include "bus/dispatch.h"
#include "bus/queues.h"
#include "bus/recording_messages.h"

namespace {

using media_test::port_test;

void run_posted() {
  while (!srv_queue.empty()) {
    str text = srv_queue.front();
    srv_queue.pop_front();
    srv_soap_dispatch(text);
  }
  srv_queue_timeout.clear();
}

class RecordingCommands : public port_test {
 protected:
  void SetUp() override {
    port_test::SetUp();
    srv_queue.clear();
    media_test::log_capture_start(2);
  }
  void TearDown() override {
    srv_queue.clear();
    srv_queue_timeout.clear();
    port_test::TearDown();
  }
};

// A name that climbs out of its folder, or holds a NUL byte, is refused
// with a line; an empty name and an absolute one are not.
TEST_F(RecordingCommands, DeleteFileRefusesPathsThatLeaveTheirFolder) {
  struct {
    str name;
    bool refused;
  } cases[] = {{"recordings/../pbx.xml", true},
               {str("recordings/a\0.wav", 18), true},
               {"", false},
               {"/var/rec/msg1.wav", false},
               {"recordings/msg1.wav", false}};
  for (const auto& c : cases) {
    media_test::log_capture_start(2);
    send_delete_file(c.name);
    run_posted();
    std::string line = "Refusing file name " + media_test::text_of(c.name);
    EXPECT_EQ(media_test::log_count(line, 3), c.refused ? 1 : 0) << line;
  }
}

}  // namespace
