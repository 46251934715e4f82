// Named dialog timers through the bus on the real sip_thread_queue, served
// by a worker thread as the core's work-queue thread does.
// Starts threads: the file sorts after the single-thread tests of the bus,
// whose locks stay switched off only while no second thread ever ran.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../bus/bus_fixture.h"
#include "bus/dialog_timer_messages.h"
#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "bus/message_reader.h"
#include "bus/queues.h"
#include "foundation/run_locks.h"
#include "port_fixture.h"

namespace {

using media_test::port_test;
using media_test::text_of;

struct report {
  std::string call_id, name, text;
};

class DialogTimers : public port_test {
 protected:
  void SetUp() override {
    port_test::SetUp();
    srv_queue.clear();
    saved_mode = single_thread_mode;
    single_thread_mode = false;
    srv_run_mutex.lock();
    a = leg("t", "1");
    b = leg("t", "2");
  }
  void TearDown() override {
    srv_run_mutex.unlock();
    worker.reset();  // the worker needs the lock to stop
    srv_run_mutex.lock();
    port_test::TearDown();
    srv_queue.clear();
    srv_queue_timeout.clear();
    srv_run_mutex.unlock();
    single_thread_mode = saved_mode;
  }
  // Runs what the application posted, under the lock the test holds.
  static void run_posted() {
    while (!srv_queue.empty()) {
      str text = srv_queue.front();
      srv_queue.pop_front();
      srv_soap_dispatch(text);
    }
    srv_queue_timeout.clear();
  }
  static void command(const str& element) {
    srv_soap_dispatch(soap_envelope(element));
  }
  // Lets the work-queue thread run for the time, then collects every
  // DialogTimoutReport posted (the lock is held again on return).
  std::vector<report> run_for(int ms) {
    if (!worker)
      worker.reset(new bus_test::queue_worker(sip_thread_queue, srv_run_mutex));
    srv_run_mutex.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    srv_run_mutex.lock();
    std::vector<report> out;
    ctrl_queue_mutex.lock();
    for (const str& t : ctrl_queue) {
      std::string s = text_of(t);
      size_t at = s.find("<qmx:DialogTimoutReport>");
      if (at == std::string::npos) continue;
      size_t end = s.find("</qmx:DialogTimoutReport>");
      size_t from = at + 24;
      soap_reader r(str(s.substr(from, end - from).c_str()));
      out.push_back({text_of(r.text("Call-ID")), text_of(r.text("Arg1")),
                     text_of(r.text("Arg2"))});
    }
    ctrl_queue.clear();
    ctrl_queue_mutex.unlock();
    return out;
  }
  int a = -1, b = -1;
  bool saved_mode = true;
  std::unique_ptr<bus_test::queue_worker> worker;
};

// Arming a name again moves it and replaces its text: one report, at the
// later time, with the second text.
TEST_F(DialogTimers, ReArmingMovesTheTimer) {
  send_set_dialog_timeout(str("t#1"), str("5000"), str("press"), str("#"));
  run_posted();
  auto start = std::chrono::steady_clock::now();
  send_set_dialog_timeout(str("t#1"), str("2000"), str("press"), str("second"));
  run_posted();
  std::vector<report> got = run_for(1700);
  EXPECT_TRUE(got.empty());
  for (int i = 0; i < 40 && got.empty(); ++i) {
    std::vector<report> more = run_for(50);
    got.insert(got.end(), more.begin(), more.end());
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].call_id, "t#1");
  EXPECT_EQ(got[0].name, "press");
  EXPECT_EQ(got[0].text, "second");
  EXPECT_GE(seconds, 1.95);
  EXPECT_TRUE(call_ports[a].timers.empty());
  EXPECT_TRUE(run_for(100).empty());  // reported once
}

// "0", "-5" and "x" are due at once; names count case; a cancel of a name
// without a timer changes nothing; a name holding markup comes back as it
// was.
TEST_F(DialogTimers, DueAtOnceNamesAndCancels) {
  command(
      str("<qmx:SetDialogTimeout><CallID>t#1</CallID><Arg1>zero</Arg1>"
          "<Arg2></Arg2><Expires>0</Expires></qmx:SetDialogTimeout>"));
  command(
      str("<qmx:SetDialogTimeout><CallID>t#1</CallID><Arg1>neg</Arg1>"
          "<Arg2></Arg2><Expires>-5</Expires></qmx:SetDialogTimeout>"));
  command(
      str("<qmx:SetDialogTimeout><CallID>t#1</CallID><Arg1>x</Arg1>"
          "<Arg2></Arg2><Expires>x</Expires></qmx:SetDialogTimeout>"));
  send_set_dialog_timeout(str("t#2"), str("100"), str("Timeout"), str(""));
  send_set_dialog_timeout(str("t#2"), str("100"), str("timeout"), str("T"));
  send_set_dialog_timeout(str("t#2"), str("100"), str("a<b&c"), str("d>e"));
  send_set_dialog_timeout(str("t#2"), str(""), str("nothing"), str(""));
  run_posted();
  EXPECT_EQ(call_ports[b].timers.size(), 3u);
  std::vector<report> got = run_for(400);
  ASSERT_EQ(got.size(), 6u);
  std::set<std::string> names;
  for (const report& r : got)
    names.insert(r.call_id + " " + r.name + " " + r.text);
  EXPECT_EQ(names, (std::set<std::string>{"t#1 zero ", "t#1 neg ", "t#1 x ",
                                          "t#2 Timeout ", "t#2 timeout T",
                                          "t#2 a<b&c d>e"}));
}

// ClearDialogTimeout cancels the timers of every service of the leg; a leg
// freed before its timers run out reports nothing, also when its slot is
// taken again at once by a leg without them.
TEST_F(DialogTimers, ClearedAndFreedLegsReportNothing) {
  send_set_dialog_timeout(str("t#1"), str("100"), str("next_hunt"), str(""));
  send_set_dialog_timeout(str("t#1"), str("100"), str("ivrto"), str("T"));
  send_clear_dialog_timeout(str("t#1"));
  send_set_dialog_timeout(str("t#2"), str("100"), str("stop"), str(""));
  send_clear_dialog_timeout(str("gone#9"));
  send_set_dialog_timeout(str("gone#9"), str("0"), str("stop"), str(""));
  run_posted();
  EXPECT_TRUE(call_ports[a].timers.empty());
  call_port_free(b);
  call_port_next = b;
  int again = leg("reuse", "3");
  EXPECT_EQ(again, b);
  media_test::drop_ctrl_queue();
  EXPECT_TRUE(run_for(400).empty());
}

}  // namespace
