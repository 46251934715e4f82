/*
 * Passes message texts between the application and the core through two queues, each with its own
 * mutex. A post appends a text and arms a timeout, whose job on the receiving side pops the texts
 * and dispatches them. Texts for the core pass through srv_pacer, which may hold them back; texts
 * for the application are dispatched directly.
 */
#include "bus/queues.h"

#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "foundation/run_locks.h"

std::deque<str> srv_queue;
mutex srv_queue_mutex;
timeout srv_queue_timeout;
start_pacer srv_pacer(rtimestamp::now);
timeout srv_pacing_timeout;

std::deque<str> ctrl_queue;
mutex ctrl_queue_mutex;
timeout ctrl_queue_timeout;

namespace {

// Moves the first text of the queue into out under m; false when empty.
bool pop_text(mutex& m, std::deque<str>& queue, str& out) {
  m.lock();
  // The test and the pop share one lock, so another thread cannot empty the queue between them.
  bool found = !queue.empty();
  if (found) {
    out = std::move(queue.front());
    queue.pop_front();
  }
  m.unlock();
  return found;
}

int count_under(mutex& m, const std::deque<str>& queue) {
  m.lock();
  int n = static_cast<int>(queue.size());
  m.unlock();
  return n;
}

}  // namespace

void send_to_srv(const str& element) { post_to_pbxsrv(soap_envelope(element)); }

void send_to_ctrl(const str& element) {
  post_to_deravud(soap_core_envelope(element));
}

void post_to_pbxsrv(const str& text) {
  srv_queue_mutex.lock();
  srv_queue.push_back(text);
  srv_queue_mutex.unlock();
  srv_queue_timeout.set(sip_thread_queue, rtimestamp(0), callback(pbxsrv_soap));
}

void post_to_deravud(const str& text) {
  ctrl_queue_mutex.lock();
  ctrl_queue.push_back(text);
  ctrl_queue_mutex.unlock();
  ctrl_queue_timeout.set(http_thread_queue, rtimestamp(0),
                         callback(deravud_soap));
}

void pbxsrv_soap() {
  assert_locked(srv_run_mutex, "pbxsrv_soap");
  // Held texts were posted before those still queued, so the due ones go first.
  srv_pacer.release_due(rtimestamp::now(), srv_soap_dispatch);
  str text;
  while (pop_text(srv_queue_mutex, srv_queue, text)) {
    srv_pacer.offer(text, rtimestamp::now(), srv_soap_dispatch);
    text.clear();
    // Lets other threads take the big lock during a long backlog. State it guards may have changed
    // once it is retaken.
    srv_run_mutex.unlock();
    srv_run_mutex.lock();
  }
  // The first held text waits for its own due time, so next_due is set whenever something is held.
  if (srv_pacer.held_count())
    srv_pacing_timeout.set_at(sip_thread_queue, srv_pacer.next_due(),
                              callback(pbxsrv_soap));
  else
    srv_pacing_timeout.clear();
}

void deravud_soap() {
  assert_locked(ctrl_run_mutex, "deravud_soap");
  str text;
  while (pop_text(ctrl_queue_mutex, ctrl_queue, text)) {
    ctrl_soap_dispatch(text);
    text.clear();
  }
}

int srv_queue_size() { return count_under(srv_queue_mutex, srv_queue); }

int ctrl_queue_size() { return count_under(ctrl_queue_mutex, ctrl_queue); }
