// The RTP thread on the clock: waking for a new job, the waiting rule,
// relaying through real sockets (descriptors above 1023 among them), the
// batch catching up or dropping missed time, and the load figure.
#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "rtp_fixture.h"

namespace media_test {
namespace {

std::atomic<int64_t> fired_at{0};
void note_fire() { fired_at = rtimestamp::now().value; }

class thread_test : public rtp_test {
 protected:
  void SetUp() override {
    rtp_test::SetUp();
    multicast_ports4.clear();
    multicast_ports6.clear();
    fired_at = 0;
  }
  void TearDown() override {
    stop_thread();
    job.clear();
    rtp_test::TearDown();
  }
  // Schedules the probe job `ms` ahead; returns when it was scheduled.
  rtimestamp schedule(int ms) {
    rtimestamp at = rtimestamp::now();
    job.set(rtp_thread_queue, rtimestamp::from_ms(ms), callback(note_fire));
    return at;
  }
  // Milliseconds from `from` until the job fired, waiting up to limit_ms.
  double fired_after(rtimestamp from, int limit_ms) {
    for (int i = 0; i < limit_ms * 10 && fired_at == 0; ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (fired_at == 0) return -1;
    return double(fired_at - from.value) / 1e6;
  }
  static void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  timeout job;
};

TEST_F(thread_test, NewJobWakesTheSleepingThreadAtOnce) {
  start_thread();
  std::vector<double> delays;
  for (int i = 0; i < 5; ++i) {
    sleep_ms(30);  // the thread sleeps in its 200-ms idle wait
    fired_at = 0;
    rtimestamp at = schedule(0);
    delays.push_back(fired_after(at, 300));
  }
  std::sort(delays.begin(), delays.end());
  EXPECT_GE(delays[0], 0.0);
  // Unwoken, the job would wait out the idle wait (about 170 ms here): the
  // bound tells the two apart on a loaded machine; the wake-up latency
  // itself is the benchmark's.
  EXPECT_LT(delays[2], 50.0) << "median wake-up in ms";
}

TEST_F(thread_test, WaitingRule) {
  start_thread();
  sleep_ms(20);
  rtimestamp at = schedule(250);
  double t = fired_after(at, 600);
  EXPECT_GE(t, 249.0);
  EXPECT_LT(t, 290.0);
  fired_at = 0;
  at = schedule(400);
  t = fired_after(at, 800);
  EXPECT_GE(t, 399.0);  // never fired after the first 200-ms wait
  EXPECT_LT(t, 450.0);
}

TEST_F(thread_test, RelaysThroughTheThreadOnHighDescriptors) {
  raise_file_limit();
  // Push the ports' descriptors above 1023.
  std::vector<int> fillers;
  while (true) {
    int fd = open("/dev/null", O_RDONLY);
    if (fd < 0) break;
    fillers.push_back(fd);
    if (fd >= 1100) break;
  }
  ASSERT_GE(fillers.back(), 1100) << "open-file limit too low";
  far_end far_a, far_b;
  lock();
  int a = media_leg("a", far_a);
  int b = media_leg("b", far_b);
  bridge(a, b);
  int port_a = call_ports[a].rtp_socket4.local_port();
  EXPECT_GT(call_ports[a].rtp_socket4.fd(), 1023);
  unlock();
  start_thread();
  for (int i = 0; i < 20; ++i) {
    rtp_fields f;
    f.sequence = i;
    f.timestamp = uint32_t(i * 160);
    far_a.send_to(port_a, rtp(f, ulaw_bytes(160, char(i))));
    std::string got = far_b.receive(200);
    ASSERT_EQ(got.size(), 172u) << i;
    EXPECT_EQ(got.substr(12), ulaw_bytes(160, char(i)));
  }
  stop_thread();
  lock();
  EXPECT_EQ(call_ports[a].packets_received, 20);
  EXPECT_EQ(call_ports[b].packets_sent, 20);
  unlock();
  for (int fd : fillers) close(fd);
}

// Datagrams queued before the thread looks are read in batches: every one
// is relayed, in order, with its own length.
TEST_F(thread_test, AQueueOfDatagramsIsRelayedWhole) {
  far_end far_a, far_b;
  lock();
  int a = media_leg("a", far_a);
  int b = media_leg("b", far_b);
  bridge(a, b);
  int port_a = call_ports[a].rtp_socket4.local_port();
  unlock();
  constexpr int queued = 30;
  for (int i = 0; i < queued; ++i) {
    rtp_fields f;
    f.sequence = i;
    f.timestamp = uint32_t(i * 160);
    far_a.send_to(port_a, rtp(f, ulaw_bytes(80 + i, char(i))));
  }
  start_thread();
  for (int i = 0; i < queued; ++i) {
    std::string got = far_b.receive(500);
    ASSERT_EQ(got.size(), size_t(12 + 80 + i)) << i;
    EXPECT_EQ(got.substr(12), ulaw_bytes(80 + i, char(i))) << i;
  }
  stop_thread();
  lock();
  EXPECT_EQ(call_ports[a].packets_received, queued);
  unlock();
}

// A socket closed while the thread waits, and a new one that gets its
// descriptor number: the new socket is the one served.
TEST_F(thread_test, ASocketReopenedOnTheSameNumberIsServed) {
  far_end far_a, far_b;
  lock();
  int a = media_leg("a", far_a);
  int b = media_leg("b", far_b);
  bridge(a, b);
  int port_a = call_ports[a].rtp_socket4.local_port();
  unlock();
  start_thread();
  rtp_fields f;
  far_a.send_to(port_a, rtp(f, ulaw_bytes(160, char(1))));
  ASSERT_EQ(far_b.receive(500).size(), 172u);
  lock();
  int old_fd = call_ports[a].rtp_socket4.fd();
  int new_port = port_a + 2;
  ASSERT_TRUE(call_ports[a].rtp_socket4.open(new_port, str::null, false));
  EXPECT_EQ(call_ports[a].rtp_socket4.fd(), old_fd);  // the number is reused
  unlock();
  for (int i = 1; i <= 3; ++i) {
    f.sequence = uint16_t(i);
    f.timestamp = uint32_t(i * 160);
    far_a.send_to(new_port, rtp(f, ulaw_bytes(160, char(i + 1))));
    std::string got = far_b.receive(500);
    ASSERT_EQ(got.size(), 172u) << i;
    EXPECT_EQ(got.substr(12), ulaw_bytes(160, char(i + 1)));
  }
}

TEST_F(thread_test, FullTableWithBothFamilies) {
  raise_file_limit();
  rlimit r;
  getrlimit(RLIMIT_NOFILE, &r);
  if (r.rlim_cur < 2300) GTEST_SKIP() << "open-file limit below 2300";
  lock();
  for (int i = 0; i < call_port_count; ++i)
    ASSERT_GE(leg("full", std::to_string(i).c_str()), 0);
  far_end far_a, far_b;
  // The last two become a bridge; every other port keeps both families.
  int a = call_port_find(str("full"), str("510"));
  int b = call_port_find(str("full"), str("511"));
  for (int i : {a, b}) {
    call_port& p = call_ports[i];
    p.remote_codecs.add(0, codec_ulaw);
    p.send_codec = codec_ulaw;
    p.packet_size = 20;
    p.symmetric_rtp = false;
    p.local_key.clear();
  }
  call_ports[a].remote_rtp = far_a.address();
  call_ports[b].remote_rtp = far_b.address();
  call_ports[a].update_rtp_destination();
  call_ports[b].update_rtp_destination();
  bridge(a, b);
  int port_a = call_ports[a].rtp_socket4.local_port();
  unlock();
  start_thread();
  rtp_fields f;
  far_a.send_to(port_a, rtp(f, ulaw_bytes(160)));
  EXPECT_EQ(far_b.receive(500).size(), 172u);
}

TEST_F(thread_test, LateBatchesCatchUpAndLongStallsAreDropped) {
  far_end far_a;
  lock();
  int a = media_leg("a", far_a);
  call_ports[a].packet_size = 10;  // one packet per batch
  call_ports[a].start_rtp();
  unlock();
  start_thread();
  struct kase {
    int stall_ms;
    int min_packets;
    int max_packets;
  };
  // 200 ms hold 20 batches; a 60-ms stall loses what lies beyond 40 ms.
  const kase cases[] = {{25, 19, 21}, {60, 13, 17}};
  for (const kase& k : cases) {
    SCOPED_TRACE(k.stall_ms);
    sleep_ms(50);
    far_a.drain();
    auto start = std::chrono::steady_clock::now();
    lock();
    sleep_ms(k.stall_ms);
    unlock();
    std::this_thread::sleep_until(start + std::chrono::milliseconds(200));
    lock();  // no batch runs while counting
    int n = int(far_a.drain().size());
    unlock();
    EXPECT_GE(n, k.min_packets);
    EXPECT_LE(n, k.max_packets);
  }
}

TEST(rtp_load, Accounting) {
  rtp_load_percent();
  EXPECT_EQ(rtp_load_percent(), 0);
  rtimestamp t0(1000000000);
  auto at = [&](int ms) { return plus_ms(t0, ms); };
  // 3 ms busy, 7 ms idle, ten times: 30 %.
  for (int i = 0; i < 10; ++i)
    rtp_load_account(at(10 * i), at(10 * i + 3), at(10 * i + 10));
  // A pass of 60 ms, and passes with a missing time, count nothing.
  rtp_load_account(at(100), at(160), at(161));
  rtp_load_account(rtimestamp(), at(170), at(171));
  EXPECT_EQ(rtp_load_percent(), 30);
  EXPECT_EQ(rtp_load_percent(), 0);
}

TEST_F(thread_test, LoadFollowsABusyJob) {
  start_thread();
  // A job that busies the thread 2 ms of every 10.
  struct busy {
    static void run() {
      auto until =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
      while (std::chrono::steady_clock::now() < until) {
      }
      busy_job().set(rtp_thread_queue, rtimestamp::from_ms(8),
                     callback(busy::run));
    }
    static timeout& busy_job() {
      static timeout t;
      return t;
    }
  };
  lock();
  busy::busy_job().set(rtp_thread_queue, rtimestamp::from_ms(1),
                       callback(busy::run));
  unlock();
  sleep_ms(100);
  rtp_load_percent();
  sleep_ms(500);
  int load = rtp_load_percent();
  lock();
  busy::busy_job().clear();
  unlock();
  // About 20; a loaded machine stretches the busy stretches, never to the
  // whole period.
  EXPECT_GE(load, 12);
  EXPECT_LE(load, 60);
}

}  // namespace
}  // namespace media_test
