#include "web/register_hooks.h"

#include "config/config_import.h"
#include "features/acd_reports.h"
#include "features/acd_status.h"
#include "features/service_rules.h"
#include "media/audio/wav_cache.h"
#include "provisioning/button_profiles.h"
#include "provisioning/feature_calls.h"
#include "provisioning/pnp_web.h"
#include "records/rates.h"
#include "registrar/bindings.h"
#include "services/conference_schedules.h"
#include "web/dialplan_select.h"
#include "web/dictionary.h"
#include "web/embedded_files.h"
#include "web/html_escape.h"
#include "web/local_time.h"
#include "web/request_decoding.h"
#include "web/ringtone_select.h"
#include "web/ssi_hooks.h"
#include "web/ssi_lists.h"
#include "web/web_ports.h"

namespace {

// Plug and play reads the web files, the file-name test, the query-string
// decoder and the web ports.
void fill_pnp_web_calls() {
  pnp_web.web_file = web_file;
  pnp_web.safe_file_name = safe_file_name;
  pnp_web.parse_query_string = parse_query_string;
  pnp_web.http_port_for = http_port_for;
}

// The queues take their texts from the web files.
void fill_acd_web_calls() {
  acd_hooks.web_file = web_file;
  acd_hooks.local_time = format_local_time;
  acd_hooks.escape = html_escape;
}

// The template commands' values and lists of the libraries below the web
// server.
void fill_own_tables() {
  ssi_hooks.wav_cache_status = wav_cache_status;
  ssi_hooks.registration_status_list = registration_status_list;
  ssi_hooks.acd_statistics = acd_statistics;
  ssi_hooks.rates_export_csv = rates_export_csv;
  ssi_hooks.dialplan_select_html = dialplan_select_html;
  ssi_hooks.ringtone_select_html = ringtone_select_html;
  ssi_hooks.conference_select_html = conference_select_html;
  ssi_lists.button_profile_of = button_profile_of;
  ssi_lists.acd_calls_html = acd_calls_html;
  ssi_lists.conference_list_html = conference_list_html;
}

}  // namespace

void register_web() {
  default_configuration_fallback = web_file;
  service_rules.wakeup_display_name = [](const str& language) {
    return translate(str(), str("wakeup"), language);
  };
  provisioning_calls.translate = translate;
  fill_pnp_web_calls();
  fill_acd_web_calls();
  fill_own_tables();
}
