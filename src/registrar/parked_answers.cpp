#include "registrar/parked_answers.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "config/account_guessing.h"
#include "foundation/timeout.h"
#include "transport/dispatch.h"

namespace {

constexpr size_t right_address_limit = 4096;

struct parked {
  sip_packet request;
  int rank = answer_rank_guesser;
  uint64_t order = 0;
};

struct account_queue {
  std::vector<parked> answers;
  timeout job;
};

std::map<str, std::unique_ptr<account_queue>> queues;
int total = 0;
uint64_t next_order = 0;
std::map<str, str> right_addresses;  // account key -> address
std::deque<str> right_order;         // keys, oldest first

bool better(const parked& a, const parked& b) {
  return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
}

bool same_request(const sip_packet& a, const sip_packet& b) {
  return a.call_id == b.call_id && a.cseq == b.cseq && a.method == b.method;
}

void serve(const str& key);

void arm(account_queue& q, const str& key, int64_t wait_ms) {
  q.job.set(sip_thread_queue, rtimestamp(wait_ms * 1000000),
            callback(serve, key));
}

// Tests the account's best parked answer, then waits for the next.
void serve(const str& key) {
  auto it = queues.find(key);
  if (it == queues.end()) return;
  std::vector<parked>& answers = it->second->answers;
  if (answers.empty()) {
    queues.erase(it);
    return;
  }
  size_t best = 0;
  for (size_t i = 1; i < answers.size(); ++i)
    if (better(answers[i], answers[best])) best = i;
  sip_packet request = std::move(answers[best].request);
  answers.erase(answers.begin() + static_cast<std::ptrdiff_t>(best));
  --total;
  request.guess_waited = true;
  int failures = account_key_failures(key);
  parked_answer_resume(request);
  it = queues.find(key);
  if (it == queues.end()) return;
  if (it->second->answers.empty()) {
    queues.erase(it);
    return;
  }
  // An answer not tested on its way (its binding asks the application
  // first, say) is tested later all the same: the next turn waits as if
  // it had failed, else the queue would drain at once.
  int64_t wait = account_key_wait_ms(key);
  if (account_key_failures(key) == failures)
    wait = std::max(wait, account_key_next_wait_ms(key));
  arm(*it->second, key, wait);
}

}  // namespace

void (*parked_answer_resume)(sip_packet& request) = travel_forward;

bool park_answer(const str& key, const sip_packet& request, int rank,
                 int64_t wait_ms) {
  if (total >= parked_total) return false;
  std::unique_ptr<account_queue>& q = queues[key];
  if (!q) q = std::make_unique<account_queue>();
  std::vector<parked>& answers = q->answers;
  for (const parked& p : answers)
    if (same_request(p.request, request)) return false;
  if (static_cast<int>(answers.size()) >= parked_per_account) {
    size_t worst = 0;
    for (size_t i = 1; i < answers.size(); ++i)
      if (better(answers[worst], answers[i])) worst = i;
    if (answers[worst].rank <= rank) return false;
    answers.erase(answers.begin() + static_cast<std::ptrdiff_t>(worst));
    --total;
  }
  parked p;
  p.request = request;
  p.rank = rank;
  p.order = next_order++;
  answers.push_back(std::move(p));
  ++total;
  if (!q->job.is_armed()) arm(*q, key, wait_ms);
  return true;
}

bool answers_parked(const str& key) {
  auto it = queues.find(key);
  return it != queues.end() && !it->second->answers.empty();
}

void note_right_address(const str& key, const str& address) {
  auto it = right_addresses.find(key);
  if (it != right_addresses.end()) {
    it->second = address;
    return;
  }
  while (right_addresses.size() >= right_address_limit) {
    right_addresses.erase(right_order.front());
    right_order.pop_front();
  }
  right_addresses[key] = address;
  right_order.push_back(key);
}

str right_address(const str& key) {
  auto it = right_addresses.find(key);
  return it == right_addresses.end() ? str() : it->second;
}

int parked_count() { return total; }

void parked_answers_clear() {
  queues.clear();
  total = 0;
  right_addresses.clear();
  right_order.clear();
}
