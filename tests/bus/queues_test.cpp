#include "bus/queues.h"

#include <gtest/gtest.h>

#include <map>

#include "bus/envelope.h"
#include "bus/system_messages.h"
#include "bus_fixture.h"
#include "foundation/run_locks.h"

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

bool worker_waits(timeout_queue& q) {
  timeout_lock.lock();
  bool w = q.waiting != nullptr;
  timeout_lock.unlock();
  return w;
}

// Milliseconds from posting the texts until the worker, done with them and
// their pauses, waits on its queue again.
int64_t drain_ms(const std::vector<str>& texts, size_t handled_after) {
  auto t0 = std::chrono::steady_clock::now();
  srv_run_mutex.lock();  // the drain starts once all are posted
  for (const str& t : texts) send_to_srv(t);
  srv_run_mutex.unlock();
  EXPECT_TRUE(wait_for(srv_run_mutex, [&] {
    return seen.size() == handled_after && worker_waits(sip_thread_queue);
  }));
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now() - t0)
      .count();
}

TEST_F(ThreadedPosting, StartDialogPausesOncePerText) {
  route(srv_soap_routes, srv_soap_route_count, "StartDialog", record);
  route(srv_soap_routes, srv_soap_route_count, "SetDialogState", record);
  queue_worker worker(sip_thread_queue, srv_run_mutex);
  str start = "<qmx:StartDialog>x</qmx:StartDialog>";
  str ten;
  for (int i = 0; i < 10; ++i) ten += start;
  // Ten StartDialog elements in one text: one pause, not ten.
  int64_t one_text = drain_ms({ten}, 10);
  EXPECT_GE(one_text, start_dialog_pause_ms);
  EXPECT_LT(one_text, 10 * start_dialog_pause_ms);
  // Four texts with StartDialog: four pauses.
  EXPECT_GE(drain_ms({start, start, start, start}, 14),
            4 * start_dialog_pause_ms);
}

}  // namespace
