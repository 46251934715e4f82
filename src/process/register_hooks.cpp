#include "process/register_hooks.h"

#include "callcontrol/calls.h"
#include "callcontrol/registrar.h"
#include "config/config_backup.h"
#include "features/acd_status.h"
#include "features/service_flags.h"
#include "features/service_rules.h"
#include "foundation/constants.h"
#include "foundation/mutex.h"
#include "process/configuration.h"
#include "process/maintenance.h"
#include "process/statistics.h"
#include "provisioning/feature_calls.h"
#include "provisioning/ringtones.h"
#include "records/http_client.h"
#include "records/soap_requests.h"
#include "transport/dispatch_hooks.h"
#include "web/ssi_hooks.h"
#include "web/web_hooks.h"
#include "webadmin/process_entries.h"

namespace {

// Before the worker threads run there is nothing to restart: the start-up is
// itself loading the configuration, so the restored files are loaded
// directly.
void reload_restored_configuration() {
  if (single_thread_mode.load(std::memory_order_relaxed))
    load_configuration();
  else
    restart();
}

// Every new calls row samples the system's call counts.
void sample_call_usage(time_ms when, int rows, int primary_rows) {
  trunk_usage_sample(str(), when, rows, primary_rows);
}

// The queues post to their routing server through the HTTP client.
void queue_status_post(const str& tag, const str& url, const str& body,
                       const str& headers, acd_http_completion completion) {
  str scheme, address, path;
  url_split(url, scheme, address, path);
  http_client_request(tag, scheme, address, path, c_post, body, headers,
                      completion);
}

void fill_statistics_calls() {
  call_usage_sample = sample_call_usage;
  registration_usage_sample = total_usage_sample;
  dispatch_hooks.cpu_load_percent = cpu_load_percent;
  web_hooks.cpu_graph = cpu_graph;
  web_hooks.trunk_usage_graph = trunk_usage_graph;
  web_hooks.total_usage_graph = total_usage_graph;
  ssi_hooks.trunk_usage_max = trunk_usage_max;
  ssi_hooks.total_usage_max = total_usage_max;
  webadmin_process_calls.midnight_job = midnight_job;
  webadmin_process_calls.total_usage_sample = total_usage_sample;
}

// Libraries of one row reach each other only through the process.
void fill_bridges() {
  provisioning_calls.service_flag_state = service_flag_state;
  provisioning_calls.acd_queue_update = acd_queue_update;
  service_rules.auto_answer_tone = [] { return call_info_auto_answer; };
  acd_hooks.welcome_body = soap_acd_welcome;
  acd_hooks.http_post = queue_status_post;
}

}  // namespace

void register_process() {
  on_configuration_restored = reload_restored_configuration;
  fill_statistics_calls();
  fill_bridges();
}
