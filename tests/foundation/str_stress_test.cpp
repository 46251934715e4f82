// Eight threads copying, cutting, handing over and dropping shared strings.
// Handles of one ring live in different threads while others leave it, so
// this is where a handle being moved under a reader would show up (run it
// under ThreadSanitizer and AddressSanitizer: scripts/sanitize-stress.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include "foundation/mutex.h"
#include "foundation/str.h"
#include "foundation/str_storage.h"

namespace {

// Every text is cut from one endless pattern; an item remembers where its
// value starts in it, so any thread can check any value.
char pattern_at(int i) { return char('a' + (i * 7 + i / 26) % 26); }

str pattern_text(int from, int n) {
  std::vector<char> bytes(n);
  for (int i = 0; i < n; i++) bytes[i] = pattern_at(from + i);
  return str(bytes.data(), n);
}

struct item {
  str value;
  int from = 0;
};

bool check(const item& it) {
  int n = it.value.length();
  for (int i = 0; i < n; i++)
    if (it.value[i] != static_cast<unsigned char>(pattern_at(it.from + i)))
      return false;
  return true;
}

// Blocks shrunk in place so far.
uint64_t shrinks() { return allocator_state().shrinks; }

struct inbox {
  mutex lock;
  std::deque<item> items;
};

TEST(StrStress, EightThreadsShareCutAndDrop) {
  constexpr int threads = 8;
  const int rounds = getenv("DERAVUD_STRESS_ROUNDS")
                         ? atoi(getenv("DERAVUD_STRESS_ROUNDS"))
                         : 20000;
  single_thread_mode = false;
  uint64_t shrinks_before = shrinks();
  std::vector<inbox> boxes(threads);
  std::atomic<int> bad{0};
  str shared_text = pattern_text(0, 3000);  // read and copied by every thread

  auto body = [&](int self) {
    std::mt19937 rng(1234 + self);
    std::vector<item> mine;
    for (int round = 0; round < rounds; round++) {
      int op = int(rng() % 8);
      if (op == 0 || mine.empty()) {
        int from = int(rng() % 1000), n = 1 + int(rng() % 1200);
        mine.push_back({pattern_text(from, n), from});
      } else if (op == 1) {
        // Cut a piece and hand it to another thread; keep or drop the text.
        item& it = mine[rng() % mine.size()];
        int len = it.value.length();
        int pos = len ? int(rng() % len) : 0;
        item piece{it.value.substr(pos, 1 + int(rng() % 50)), it.from + pos};
        inbox& box = boxes[rng() % threads];
        box.lock.lock();
        box.items.push_back(piece);
        box.lock.unlock();
        if (rng() % 2) {
          mine[&it - mine.data()] = mine.back();
          mine.pop_back();
        }
      } else if (op == 2) {
        inbox& box = boxes[self];
        box.lock.lock();
        while (!box.items.empty()) {
          mine.push_back(box.items.front());
          box.items.pop_front();
        }
        box.lock.unlock();
      } else if (op == 3) {
        size_t i = rng() % mine.size();
        mine[i] = std::move(mine.back());
        mine.pop_back();
      } else if (op == 4) {
        // Write through a shared handle: copy on write must not disturb
        // the other handles of the ring.
        item& it = mine[rng() % mine.size()];
        item copy = it;
        copy.value += "!";
        copy.value.set_char(0, copy.value[0]);
        if (copy.value.length() != it.value.length() + 1) bad++;
        copy.value = copy.value.left(it.value.length());
        if (!check(copy)) bad++;
        mine.push_back(copy);
      } else if (op == 5) {
        item& it = mine[rng() % mine.size()];
        if (!check(it)) bad++;
        const char* p = it.value.c_str();
        if (p[it.value.length()] != 0) bad++;
      } else if (op == 6) {
        int pos = int(rng() % 2900);
        item piece{shared_text.substr(pos, 1 + int(rng() % 100)), pos};
        if (!check(piece)) bad++;
        mine.push_back(piece);
      } else {
        for (auto& it : mine)
          if (!check(it)) bad++;
        if (mine.size() > 200) mine.erase(mine.begin(), mine.begin() + 100);
      }
    }
    for (auto& it : mine)
      if (!check(it)) bad++;
  };

  std::vector<std::thread> pool;
  for (int i = 0; i < threads; i++) pool.emplace_back(body, i);
  for (auto& t : pool) t.join();
  for (auto& box : boxes)
    for (auto& it : box.items)
      if (!check(it)) bad++;
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(ring_lock(shared_text.block).depth, 0);
  EXPECT_GT(shrinks(), shrinks_before) << "no block shrank in place";
  single_thread_mode = true;
}

// Plain object allocation from many threads at once.
TEST(StrStress, ObjectsFromEightThreads) {
  single_thread_mode = false;
  std::atomic<int> bad{0};
  auto body = [&](int self) {
    std::vector<std::vector<int>*> live;
    for (int i = 0; i < 20000; i++) {
      if (live.size() < 64 && (i % 3 != 0)) {
        auto* v = new std::vector<int>(size_t(1 + (i * 13 + self) % 300), self);
        live.push_back(v);
      } else if (!live.empty()) {
        auto* v = live.back();
        live.pop_back();
        for (int x : *v)
          if (x != self) bad++;
        delete v;
      }
    }
    for (auto* v : live) delete v;
  };
  std::vector<std::thread> pool;
  for (int i = 0; i < 8; i++) pool.emplace_back(body, i);
  for (auto& t : pool) t.join();
  EXPECT_EQ(bad.load(), 0);
  single_thread_mode = true;
}

// Two threads cut a few fields out of a large text and drop it, round after
// round. With threads running the text's block shrinks in place each time;
// its halves must come together again once the fields go, or every round
// takes a new large block and the store grows without end.
TEST(StrStress, MemoryLevelsOffWithTwoThreads) {
  single_thread_mode = false;
  auto run = [](int rounds) {
    auto body = [rounds](int self) {
      for (int i = 0; i < rounds; i++) {
        str text = pattern_text(i % 500, 6000 + self * 3000);
        std::vector<str> fields;
        for (int f = 0; f < 6; f++) fields.push_back(text.substr(f * 7, 5));
        text.cleanup();                 // the rest ends below 44 bytes: class 0
        str other('m', 300 + i % 400);  // other classes meanwhile
        fields.clear();
      }
    };
    std::thread a(body, 0), b(body, 1);
    a.join();
    b.join();
  };
  run(200);
  allocator_snapshot before = allocator_state();
  run(3000);
  allocator_snapshot after = allocator_state();
  EXPECT_GT(after.shrinks, before.shrinks + 3000) << "no block shrank";
  EXPECT_LT(after.allocated_size - before.allocated_size, 200000u);
  single_thread_mode = true;
}

// A thread's cache of free blocks goes back to the shared lists when the
// thread ends, instead of being lost with it.
TEST(StrStress, EndedThreadGivesItsBlocksBack) {
  single_thread_mode = false;
  str_block* blocks[3] = {};
  std::thread([&] {
    str a('a', 900), b('b', 100);
    int* object = new int(5);
    blocks[0] = a.block;
    blocks[1] = b.block;
    blocks[2] = reinterpret_cast<str_block*>(reinterpret_cast<char*>(object) -
                                             str::header_size);
    delete object;
  }).join();
  for (str_block* b : blocks) EXPECT_TRUE(block_is_free(b));
  single_thread_mode = true;
}

}  // namespace
