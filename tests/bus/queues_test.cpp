#include "bus/queues.h"

#include <gtest/gtest.h>

#include <map>

#include "bus/envelope.h"
#include "bus/message_reader.h"
#include "bus/system_messages.h"
#include "bus_fixture.h"
#include "foundation/run_locks.h"
#include "foundation/xml.h"

namespace {

using namespace bus_test;

constexpr char open_tag[] =
    "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:qmx=\"urn:deravud:bus\">";

TEST(Envelope, BothWritersGiveTheExactBytes) {
  struct {
    const char* element;
    bool core;
    std::string expected;
  } cases[] = {
      {"<qmx:Reset></qmx:Reset>", false,
       std::string(open_tag) +
           "<env:Body><qmx:Reset></qmx:Reset></env:Body></env:Envelope>\r\n"},
      {"<qmx:Reset></qmx:Reset>", true,
       std::string(open_tag) +
           "<env:Body><qmx:Reset></qmx:Reset></env:Body></env:Envelope>\r\n"},
      {"", false,
       std::string(open_tag) + "<env:Body></env:Body></env:Envelope>\r\n"},
      {"", true, std::string(open_tag) + "<env:Body/></env:Envelope>\r\n"},
  };
  for (const auto& c : cases) {
    str got = c.core ? soap_core_envelope(c.element) : soap_envelope(c.element);
    EXPECT_EQ(s(got), c.expected) << c.element << " core " << c.core;
  }
  EXPECT_EQ(s(soap_envelope_open), open_tag);
}

class Posting : public BusTables {};

// Runs the first timer entry of a serving queue as its worker does: with the
// half's big lock held (the core's drain releases and retakes it between
// texts, which would leave a lock it never held taken once threads exist).
void fire_first_locked(timeout_queue& q, mutex& big) {
  big.lock();
  q.fire_first();
  big.unlock();
}

TEST_F(Posting, BuildersPostTheirWritersText) {
  send_to_srv("");
  send_to_ctrl("");
  send_reset();
  ASSERT_EQ(srv_queue.size(), 2u);
  ASSERT_EQ(ctrl_queue.size(), 1u);
  EXPECT_EQ(s(srv_queue[0]), s(soap_envelope("")));
  EXPECT_EQ(s(srv_queue[1]), s(soap_envelope("<qmx:Reset></qmx:Reset>")));
  EXPECT_EQ(s(ctrl_queue[0]), s(soap_core_envelope("")));
  EXPECT_EQ(srv_queue_size(), 2);
  EXPECT_EQ(ctrl_queue_size(), 1);
}

// Single-thread mode: the test is the serving thread and fires the timer
// entries itself.
TEST_F(Posting, ABurstCostsOneTimerEntryAndOneRunInOrder) {
  route(srv_soap_routes, srv_soap_route_count, "SetDialogState", record);
  int entries_before = sip_thread_queue.entry_count();
  for (const char* leg : {"a", "b", "c"}) {
    send_to_srv(str("<qmx:SetDialogState>") + leg + "</qmx:SetDialogState>");
    EXPECT_EQ(sip_thread_queue.entry_count(), entries_before + 1);
  }
  EXPECT_TRUE(seen.empty());
  fire_first_locked(sip_thread_queue, srv_run_mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(srv_queue_size(), 0);
  EXPECT_FALSE(srv_queue_timeout.is_armed());
  EXPECT_EQ(sip_thread_queue.entry_count(), entries_before);
}

// A handler that posts one more command while the drain runs.
void post_again(const str& content) {
  seen.push_back(bus_test::s(content));
  if (content == "first")
    send_to_srv("<qmx:SetDialogState>second</qmx:SetDialogState>");
}

TEST_F(Posting, APostDuringARunIsDispatchedOnceAndTheExtraRunIsEmpty) {
  route(srv_soap_routes, srv_soap_route_count, "SetDialogState", post_again);
  send_to_srv("<qmx:SetDialogState>first</qmx:SetDialogState>");
  fire_first_locked(sip_thread_queue, srv_run_mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  // The post made the drain pending again; that run finds nothing.
  EXPECT_TRUE(srv_queue_timeout.is_armed());
  fire_first_locked(sip_thread_queue, srv_run_mutex);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_FALSE(srv_queue_timeout.is_armed());
}

TEST_F(Posting, TheApplicationDrainRunsInOrderToo) {
  route(ctrl_soap_routes, ctrl_soap_route_count, "DialogDTMF", record);
  for (const char* d : {"1", "2", "#"})
    send_to_ctrl(str("<qmx:DialogDTMF>") + d + "</qmx:DialogDTMF>");
  ASSERT_TRUE(ctrl_queue_timeout.is_armed());
  fire_first_locked(http_thread_queue, ctrl_run_mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "#"}));
  EXPECT_FALSE(ctrl_queue_timeout.is_armed());
}

// Real threads: four posters against the real serving loop of each half.
class ThreadedPosting : public BusTables {
 protected:
  void SetUp() override {
    BusTables::SetUp();
    saved_mode = single_thread_mode;
    single_thread_mode = false;
  }
  void TearDown() override {
    single_thread_mode = saved_mode;
    BusTables::TearDown();
  }
  bool saved_mode = true;
};

TEST_F(ThreadedPosting, FourPostersEveryTextOnceInPerThreadOrder) {
  constexpr int per_thread = 500;
  route(srv_soap_routes, srv_soap_route_count, "SetDialogState", record);
  route(ctrl_soap_routes, ctrl_soap_route_count, "DialogDTMF", record);
  struct half {
    timeout_queue& q;
    mutex& big;
    void (*send)(const str&);
    const char* name;
  } halves[] = {
      {sip_thread_queue, srv_run_mutex, send_to_srv, "SetDialogState"},
      {http_thread_queue, ctrl_run_mutex, send_to_ctrl, "DialogDTMF"}};
  for (const half& h : halves) {
    seen.clear();
    {
      queue_worker worker(h.q, h.big);
      std::vector<std::thread> posters;
      for (int t = 0; t < 4; ++t)
        posters.emplace_back([&h, t] {
          for (int i = 0; i < per_thread; ++i) {
            str body = str::format("%d/%d", t, i);
            h.send(str("<qmx:") + h.name + ">" + body + "</qmx:" + h.name +
                   ">");
          }
        });
      for (auto& p : posters) p.join();
      ASSERT_TRUE(wait_for(h.big, [] { return seen.size() >= 4 * per_thread; }))
          << h.name << " got " << seen.size();
    }
    ASSERT_EQ(seen.size(), 4u * per_thread) << h.name;
    std::map<int, int> next;
    for (const std::string& text : seen) {
      int t = std::stoi(text.substr(0, text.find('/')));
      int i = std::stoi(text.substr(text.find('/') + 1));
      EXPECT_EQ(i, next[t]) << h.name << " thread " << t;
      next[t] = i + 1;
    }
  }
}

// Texts of the pacing tests: a fork of a call (StartDialog with its own leg
// key and the call's key as OtherSide) and a command for one leg.
str fork(const char* leg, const char* call) {
  return soap_envelope(str("<qmx:StartDialog><qmx:CallID>") + leg +
                       "</qmx:CallID><qmx:OtherSide>" + call +
                       "</qmx:OtherSide></qmx:StartDialog>");
}
str leg_state(const char* leg) {
  return soap_envelope(str("<qmx:SetDialogState><qmx:CallID>") + leg +
                       "</qmx:CallID></qmx:SetDialogState>");
}

std::vector<std::string> paced;
bool record_text(const str& text) {
  xml_element root(text, true);
  str body = xml_element(root.raw_content(), false).raw_content();
  xml_element message(body, false);
  paced.push_back(s(soap_local_name(message.name())) + " " +
                  s(soap_reader(message.raw_content()).text("CallID")));
  return true;
}

TEST(StartPacing, ScanFindsEveryLegKeyAndTheCallOfEachFork) {
  srv_text_marks m = srv_text_scan(soap_envelope(
      "<qmx:StartDialog><qmx:CallID>a@h#1</qmx:CallID><qmx:OtherSide>p&amp;q"
      "</qmx:OtherSide></qmx:StartDialog><qmx:SetDialogTimeout><qmx:Call-ID>"
      "t</qmx:Call-ID></qmx:SetDialogTimeout><qmx:StartDialog><qmx:CallID>b"
      "</qmx:CallID></qmx:StartDialog><qmx:Reset/>"));
  EXPECT_TRUE(m.start_dialog);
  EXPECT_TRUE(m.reset);
  std::vector<std::string> keys, calls;
  for (const str& k : m.keys) keys.push_back(s(k));
  for (const str& c : m.start_calls) calls.push_back(s(c));
  EXPECT_EQ(keys, (std::vector<std::string>{"a@h#1", "p&q", "t", "b"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"p&q", "b"}));
  EXPECT_FALSE(srv_text_scan("not xml").start_dialog);
}

// The pacer on a clock the test moves: forks of one call leave the spacing
// apart in bus order, the legs they name wait behind them, other calls pass.
TEST(StartPacing, ForksOfOneCallAreSpacedAndOtherCallsPass) {
  constexpr int64_t ms = 1000000;
  start_pacer pacer;
  paced.clear();
  rtimestamp t0(1000 * ms);
  pacer.offer(fork("a1", "A"), t0, record_text);
  pacer.offer(fork("a2", "A"), t0, record_text);
  pacer.offer(leg_state("a2"), t0, record_text);  // behind its fork
  pacer.offer(leg_state("A"), t0, record_text);   // the call's own leg too
  pacer.offer(fork("b1", "B"), t0, record_text);  // another call
  pacer.offer(leg_state("z"), t0, record_text);
  pacer.offer(fork("a3", "A"), t0, record_text);
  EXPECT_EQ(paced, (std::vector<std::string>{"StartDialog a1", "StartDialog b1",
                                             "SetDialogState z"}));
  EXPECT_EQ(pacer.held_count(), 4);
  EXPECT_EQ(pacer.next_due().value, t0.value + start_dialog_spacing_ns);

  paced.clear();
  pacer.release_due(rtimestamp(t0.value + 4 * ms), record_text);
  EXPECT_TRUE(paced.empty());
  pacer.release_due(rtimestamp(t0.value + 5 * ms), record_text);
  EXPECT_EQ(paced,
            (std::vector<std::string>{"StartDialog a2", "SetDialogState a2",
                                      "SetDialogState A"}));
  EXPECT_EQ(pacer.held_count(), 1);
  EXPECT_EQ(pacer.next_due().value, t0.value + 10 * ms);

  paced.clear();
  pacer.release_due(rtimestamp(t0.value + 12 * ms), record_text);
  EXPECT_EQ(paced, (std::vector<std::string>{"StartDialog a3"}));
  EXPECT_EQ(pacer.held_count(), 0);
  EXPECT_TRUE(pacer.next_due().is_zero());

  // Long after, a new fork of the same call leaves at once.
  paced.clear();
  pacer.offer(fork("a4", "A"), rtimestamp(t0.value + 40 * ms), record_text);
  EXPECT_EQ(paced, (std::vector<std::string>{"StartDialog a4"}));
}

TEST(StartPacing, AHeldResetHoldsEverythingAfterIt) {
  constexpr int64_t ms = 1000000;
  start_pacer pacer;
  paced.clear();
  rtimestamp t0(1000 * ms);
  pacer.offer(fork("a1", "A"), t0, record_text);
  pacer.offer(fork("a2", "A"), t0, record_text);
  pacer.offer(soap_envelope("<qmx:Reset></qmx:Reset>"), t0, record_text);
  pacer.offer(leg_state("z"), t0, record_text);
  EXPECT_EQ(paced, (std::vector<std::string>{"StartDialog a1"}));
  paced.clear();
  pacer.release_due(rtimestamp(t0.value + 5 * ms), record_text);
  EXPECT_EQ(paced, (std::vector<std::string>{"StartDialog a2", "Reset ",
                                             "SetDialogState z"}));
}

bool worker_waits(timeout_queue& q) {
  timeout_lock.lock();
  bool w = q.waiting != nullptr;
  timeout_lock.unlock();
  return w;
}

std::vector<std::pair<std::string, int64_t>> timed;
void record_timed(const str& content) {
  timed.emplace_back(s(soap_reader(content).text("CallID")),
                     rtimestamp::now().value);
}

// The real worker: the forks of one call leave at least the spacing apart,
// and the thread answers other work meanwhile instead of sleeping.
TEST_F(ThreadedPosting, ForksAreSpacedWhileTheThreadServesOtherCalls) {
  route(srv_soap_routes, srv_soap_route_count, "StartDialog", record_timed);
  route(srv_soap_routes, srv_soap_route_count, "SetDialogState", record_timed);
  timed.clear();
  queue_worker worker(sip_thread_queue, srv_run_mutex);
  srv_run_mutex.lock();
  for (const char* leg : {"a1", "a2", "a3", "a4"})
    post_to_pbxsrv(fork(leg, "A"));
  srv_run_mutex.unlock();
  // Work for other calls posted while the forks are held is served at once.
  ASSERT_TRUE(wait_for(srv_run_mutex, [] { return timed.size() >= 1; }));
  for (const char* leg : {"x", "y"}) post_to_pbxsrv(leg_state(leg));
  ASSERT_TRUE(wait_for(srv_run_mutex, [] {
    return timed.size() == 6 && srv_pacer.held_count() == 0 &&
           worker_waits(sip_thread_queue);
  }));
  std::vector<int64_t> forks;
  std::vector<std::string> order;
  for (const auto& [leg, when] : timed) {
    order.push_back(leg);
    if (leg[0] == 'a') forks.push_back(when);
  }
  ASSERT_EQ(forks.size(), 4u);
  for (size_t i = 1; i < forks.size(); ++i)
    EXPECT_GE(forks[i] - forks[i - 1], start_dialog_spacing_ns) << i;
  std::vector<std::string> forks_order;
  for (const std::string& leg : order)
    if (leg[0] == 'a') forks_order.push_back(leg);
  EXPECT_EQ(forks_order, (std::vector<std::string>{"a1", "a2", "a3", "a4"}));
  // y overtook the last fork: the thread did not sleep behind the forks.
  EXPECT_LT(std::find(order.begin(), order.end(), "y") - order.begin(), 5);
}

}  // namespace
