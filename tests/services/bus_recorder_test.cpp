// The recorder the service tests stand on: what it injects reaches the
// application's handler as the core would send it, and what the
// application posts comes back as names and children in order.
#include "../support/bus_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bus/message_reader.h"
#include "bus/queues.h"
#include "foundation/xml.h"

namespace {

std::string seen_call_id, seen_arg2;

void timer_seen(const str& content) {
  soap_reader r(content);
  seen_call_id =
      std::string(r.text("Call-ID").data(), r.text("Call-ID").length());
  seen_arg2 = std::string(r.text("Arg2").data(), r.text("Arg2").length());
}

struct recorder_test : ::testing::Test {
  soap_route saved[ctrl_soap_route_count];
  void SetUp() override { std::memcpy(saved, ctrl_soap_routes, sizeof saved); }
  void TearDown() override {
    std::memcpy(ctrl_soap_routes, saved, sizeof saved);
  }
};

TEST_F(recorder_test, injected_events_reach_the_handler_escaped_once) {
  bus_recorder bus;
  ASSERT_TRUE(set_ctrl_soap_handler(str("DialogTimoutReport"), timer_seen));
  bus.timer("a<b>&c", "press", "#&");
  EXPECT_EQ(seen_call_id, "a<b>&c");
  EXPECT_EQ(seen_arg2, "#&");
}

TEST_F(recorder_test, posted_commands_come_back_in_order) {
  bus_recorder bus;
  send_to_srv(
      str("<qmx:First><qmx:A>1 &amp; 2</qmx:A><qmx:B/></qmx:First>"
          "<qmx:Second><qmx:C>x</qmx:C></qmx:Second>"));
  send_to_srv(str("<qmx:Third></qmx:Third>"));
  auto sent = bus.drain();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].name, "First");
  ASSERT_EQ(sent[0].children.size(), 2u);
  EXPECT_EQ(sent[0].children[0].first, "A");
  EXPECT_EQ(sent[0].child("A"), "1 & 2");
  EXPECT_TRUE(sent[0].has("B"));
  EXPECT_EQ(sent[1].child("C"), "x");
  EXPECT_EQ(sent[2].name, "Third");
  EXPECT_TRUE(bus.drain().empty());
  EXPECT_EQ(bus.named("Second").size(), 1u);
}

}  // namespace
