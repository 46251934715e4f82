#include "process/object_counters.h"

#include "bus/queues.h"
#include "foundation/callback.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/object_report.h"
#include "foundation/run_locks.h"
#include "foundation/timeout.h"
#include "media/audio/moh_receiver.h"
#include "media/audio/wav_cache.h"
#include "media/callport/port_table.h"
#include "media/rtp/confmix.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/ringtones.h"
#include "provisioning/web_waits.h"
#include "records/http_client.h"
#include "registrar/bindings.h"
#include "registrar/publish.h"
#include "registrar/trunk.h"
#include "tls/tls_cache.h"
#include "web/http_session.h"

// The media objects, the web
// sessions, the plug-and-play entries and the TLS sessions join the report
// with the subsystems that own them.
void register_object_counters() {
  object_report_add("srv_queue", srv_queue_size);
  object_report_add("ctrl_queue", ctrl_queue_size);
  object_report_add("reg_ins", reg_ins_size);
  object_report_add("ipadr2regs", ipadr2regs_size);
  object_report_add("srvtrunks", srvtrunks_size);
  object_report_add("publishers", publishers_size);
  // The core changes the call port maps under its own lock.
  object_report_add("call_port_index", [] {
    srv_run_mutex.lock();
    int n = call_port_index_size();
    srv_run_mutex.unlock();
    return n;
  });
  object_report_add("call_port_index2", [] {
    srv_run_mutex.lock();
    int n = call_port_index2_size();
    srv_run_mutex.unlock();
    return n;
  });
  object_report_add("confmixs", [] {
    srv_run_mutex.lock();
    int n = confmixs_count();
    srv_run_mutex.unlock();
    return n;
  });
  object_report_add("callback_objects", [] { return int(callback_objects); });
  object_report_add("timeout_objects", [] { return int(timeout_objects); });
  object_report_add("log_entries", log_entry_count);
  // Read and music states under their own lock; the receivers counted as
  // they are made.
  object_report_add("audio_references", audio_references);
  object_report_add("moh_rtps", moh_receivers_count);
  object_report_add("ip_cache", ip_cache_size);
  // Filled at start-up; a reload takes the caller's ctrl_run_mutex too.
  object_report_add("ringtone_entries", ringtone_count);
  object_report_add("pnp_entries", pnp_entry_count);
  object_report_add("pnp_ua", pnp_user_agent_count);
  // Read under the caller's ctrl_run_mutex.
  object_report_add("web_requests", http_client_queue_size);
  object_report_add("web_responses", http_client_done_size);
  object_report_add("http_sessions", http_session_count);
  // The long polls waiting now, under their leaf locks.
  object_report_add("web_waiters", web_waiter_count);
  // Under the cache's own leaf lock.
  object_report_add("tls_sessions", tls_session_count);
}
