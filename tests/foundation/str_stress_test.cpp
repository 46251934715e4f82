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

// Blocks on the class lists beyond those taken from the C library: the
// halves that blocks shrunk in place gave away.
long split_blocks() {
  str_mutex.lock();
  long n = 0;
  for (int k = 0; k < str_class_count; k++) {
    for (str_block* b = str::block_size[k].all_blocks; b; b = b->next_in_class)
      n++;
    n -= str::block_size[k].taken;
  }
  str_mutex.unlock();
  return n;
}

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
  long split_before = split_blocks();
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
  EXPECT_EQ(str_mutex.depth, 0);
  EXPECT_GT(split_blocks(), split_before) << "no block shrank in place";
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

}  // namespace
