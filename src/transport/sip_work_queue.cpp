#include "foundation/run_locks.h"
#include "foundation/timeout.h"
#include "transport/sip_network.h"

std::atomic<bool> sip_work_queue_stop{false};

void run_sip_work_queue() {
  thread_start_hook();
  semaphore sema;
  srv_run_mutex.lock();
  while (!sip_work_queue_stop.load())
    sip_thread_queue.serve_one(srv_run_mutex, sema);
  srv_run_mutex.unlock();
}
