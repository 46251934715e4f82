#include "process/threads.h"

#include <pthread.h>
#include <sched.h>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "foundation/log_writer.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "foundation/timeout.h"
#include "media/codecs/aes.h"
#include "media/media_threads.h"
#include "process/maintenance.h"
#include "records/http_client.h"
#include "records/sql_client.h"
#include "transport/sip_network.h"
#include "voicemail/smtp_client.h"

std::atomic<bool> threads_running{false};

namespace {

void* run_body(void* body) {
  reinterpret_cast<void (*)()>(body)();
  return nullptr;
}

int create_thread(void (*body)()) {
  pthread_t thread;
  return pthread_create(&thread, nullptr, run_body,
                        reinterpret_cast<void*>(body));
}

int log_keep_setting() { return get_setting(setting_log_keep).to_int(); }

void log_writer_main() { log_writer_thread(log_keep_setting); }

}  // namespace

void http_queue_thread() { http_thread_queue.serve_forever(ctrl_run_mutex); }

void rtp_thread_main() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR);
  int rc = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
  if (rc == 0) {
    if (log_enabled(log_general, 5))
      log_write(
          log_general, 5,
          str::format("Set scheduling priority to %d", param.sched_priority),
          str::null);
  } else if (log_enabled(log_general, 0)) {
    str why = errno_message(rc);
    log_write(log_general, 0,
              str::format("Could not set scheduling priority (errno=%d, %s)",
                          rc, &why),
              str::null);
  }
  aes_init_tables();
  rtp_thread();
}

int start_threads() {
  if (log_enabled(log_general, 5))
    log_write(log_general, 5, str("Starting threads"), str::null);
  single_thread_mode = false;
  void (*const bodies[])() = {
      log_writer_main, run_pbxsrv_sip,     run_sip_work_queue, rtp_thread_main,
      smtp_thread,     http_queue_thread,  audio_file_thread,  run_web_client,
      sql_client_run,  maintenance_thread,
  };
  int result = 0;
  for (void (*body)() : bodies) result = create_thread(body);
  threads_running = true;
  return result;
}
