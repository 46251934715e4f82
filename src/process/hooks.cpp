#include "process/hooks.h"

#include "bus/playback_messages.h"
#include "bus/queues.h"
#include "bus/system_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/dialog_event_messages.h"
#include "callcontrol/global_number.h"
#include "callcontrol/incoming_call_messages.h"
#include "callcontrol/presence_messages.h"
#include "callcontrol/registrar.h"
#include "callcontrol/registration_messages.h"
#include "callcontrol/system_messages.h"
#include "config/config_backup.h"
#include "config/config_import.h"
#include "config/global_number.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "features/acd_reports.h"
#include "features/acd_status.h"
#include "features/entries.h"
#include "features/service_flags.h"
#include "features/service_rules.h"
#include "foundation/constants.h"
#include "foundation/mutex.h"
#include "media/audio/wav_cache.h"
#include "media/callport/call_port_hooks.h"
#include "media/codecs/codec_preference.h"
#include "media/handlers/bus_handlers.h"
#include "media/sipleg/sipleg_hooks.h"
#include "process/configuration.h"
#include "process/maintenance.h"
#include "process/statistics.h"
#include "provisioning/button_profiles.h"
#include "provisioning/entries.h"
#include "provisioning/feature_calls.h"
#include "provisioning/pnp_subscribe.h"
#include "provisioning/pnp_web.h"
#include "provisioning/ringtones.h"
#include "records/entries.h"
#include "records/http_client.h"
#include "records/rates.h"
#include "records/soap_requests.h"
#include "registrar/bindings.h"
#include "registrar/bus_handlers.h"
#include "registrar/registrar_hooks.h"
#include "services/conference_schedules.h"
#include "services/entries.h"
#include "soap/soap_http.h"
#include "soap/tapi.h"
#include "tls/server_certificate.h"
#include "transport/dispatch_hooks.h"
#include "voicemail/email_templates.h"
#include "voicemail/entries.h"
#include "voicemail/message_store.h"
#include "voicemail/mwi.h"
#include "voicemail/smtp_client.h"
#include "web/dialplan_select.h"
#include "web/dictionary.h"
#include "web/embedded_files.h"
#include "web/html_escape.h"
#include "web/local_time.h"
#include "web/request_decoding.h"
#include "web/ringtone_select.h"
#include "web/ssi_hooks.h"
#include "web/ssi_lists.h"
#include "web/web_hooks.h"
#include "web/web_ports.h"
#include "webadmin/accounts.h"
#include "webadmin/ajax_replies.h"
#include "webadmin/cdr_lists.h"
#include "webadmin/display_format.h"
#include "webadmin/form_actions.h"
#include "webadmin/list_hooks.h"
#include "webadmin/list_pages.h"
#include "webadmin/process_entries.h"
#include "webadmin/registration_list.h"
#include "webadmin/sip_messages.h"
#include "webadmin/trunks.h"

namespace {

void set_ssi_list_hooks() {
  ssi_list_entries& l = ssi_lists;
  l.html_domain_list = html_domain_list;
  l.html_account_list = html_account_list;
  l.html_page_links = html_page_links;
  l.get_users_csv = get_users_csv;
  l.html_dial_plan_list = html_dial_plan_list;
  l.html_dial_plan_rows = html_dial_plan_rows;
  l.html_dial_plan_entries = html_dial_plan_entries;
  l.html_buttons_page = html_buttons_page;
  l.html_button_rows = html_button_rows;
  l.button_profile_of = button_profile_of;
  l.html_trunk_list = html_trunk_list;
  l.html_trunk_rows = html_trunk_rows;
  l.html_adrbook_list = html_adrbook_list;
  l.html_adrbook_list_personal = html_adrbook_list_personal;
  l.html_call_list = html_call_list;
  l.html_cdr_list = html_cdr_list;
  l.html_cdr_rows = html_cdr_rows;
  l.html_cdr_rows_personal = html_cdr_rows_personal;
  l.html_message_list = html_message_list;
  l.html_message_list_personal = html_message_list_personal;
  l.acd_calls_html = acd_calls_html;
  l.conference_list_html = conference_list_html;
  l.html_moh_list = html_moh_list;
  l.html_access_list = html_access_list;
}

void server_certificate_changed(const str& file) {
  load_server_certificate(file, true);
}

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

// The web server reaches the administration, voicemail and the graphs
// through its entries.
void fill_web_entries() {
  web_hooks.form_action = form_action;
  web_hooks.ajax_verify_agents = ajax_verify_agents;
  web_hooks.ajax_verify_extension = ajax_verify_extension;
  web_hooks.ajax_verify_service_flag = ajax_verify_service_flag;
  web_hooks.ajax_suggest = ajax_suggest;
  web_hooks.ajax_acd_agents = ajax_acd_agents;
  web_hooks.ajax_acd_calls = ajax_acd_calls;
  web_hooks.ajax_pacusers = ajax_pacusers;
  web_hooks.ajax_pacqueue = ajax_pacqueue;
  web_hooks.ajax_pacconf = ajax_pacconf;
  web_hooks.ajax_pacdnd = ajax_pacdnd;
  web_hooks.ajax_paccalls = ajax_paccalls;
  web_hooks.ajax_wait_for_im = ajax_wait_for_im;
  web_hooks.ajax_call_list = ajax_call_list;
  web_hooks.mailbox_update_mwi = mailbox_update_mwi;
  web_hooks.cpu_graph = cpu_graph;
  web_hooks.trunk_usage_graph = trunk_usage_graph;
  web_hooks.total_usage_graph = total_usage_graph;
  web_hooks.soap_http_request = soap_http_request;
  ssi_hooks.wav_cache_status = wav_cache_status;
  ssi_hooks.registration_status_list = registration_status_list;
  ssi_hooks.trunk_usage_max = trunk_usage_max;
  ssi_hooks.total_usage_max = total_usage_max;
  ssi_hooks.delete_account_alias = delete_account_alias;
  ssi_hooks.registrations_html = registrations_html;
  ssi_hooks.email_sent_count = [] { return email_sent_count.load(); };
  ssi_hooks.email_failed_count = [] { return email_failed_count.load(); };
  ssi_hooks.email_last_failed = [] { return email_last_failed.load(); };
  ssi_hooks.get_email_template = get_email_template;
  ssi_hooks.load_trunk_form = load_trunk_form;
  ssi_hooks.load_adrbook_form = load_adrbook_form;
  ssi_hooks.acd_statistics = acd_statistics;
  ssi_hooks.rates_export_csv = rates_export_csv;
  ssi_hooks.dialplan_select_html = dialplan_select_html;
  ssi_hooks.ringtone_select_html = ringtone_select_html;
  ssi_hooks.conference_select_html = conference_select_html;
  account_list_hooks.mailbox_counts = [](int account, int& fresh, int& heard) {
    message_counts counts;
    mailbox_list_messages(account, counts);
    fresh = counts.fresh;
    heard = counts.saved;
  };
  webadmin_process_calls.midnight_job = midnight_job;
  webadmin_process_calls.total_usage_sample = total_usage_sample;
  set_ssi_list_hooks();
}

// The queues post to their routing server through the HTTP client and take
// their texts from the web files.
void queue_status_post(const str& tag, const str& url, const str& body,
                       const str& headers, acd_http_completion completion) {
  str scheme, address, path;
  url_split(url, scheme, address, path);
  http_client_request(tag, scheme, address, path, c_post, body, headers,
                      completion);
}

void fill_acd_entries() {
  acd_hooks.welcome_body = soap_acd_welcome;
  acd_hooks.http_post = queue_status_post;
  acd_hooks.web_file = web_file;
  acd_hooks.local_time = format_local_time;
  acd_hooks.escape = html_escape;
  acd_hooks.table_rows = html_table_rows;
  acd_hooks.address_display = format_address_display;
}

// Plug and play reads the web files, the file-name test, the query-string
// decoder and the web ports of the web server above it.
void fill_pnp_web_calls() {
  pnp_web.web_file = web_file;
  pnp_web.safe_file_name = safe_file_name;
  pnp_web.parse_query_string = parse_query_string;
  pnp_web.http_port_for = http_port_for;
}

}  // namespace

void set_core_hooks() {
  bus_fill_dispatch_hooks(dispatch_hooks);
  registrar_fill_dispatch_hooks(dispatch_hooks);
  registrar_set_transport_hooks();
  registrar_set_bus_handlers();
  call_port_fill_dispatch_hooks(dispatch_hooks);
  provisioning_fill_dispatch_hooks(dispatch_hooks);
  media_set_bus_handlers();
}

void set_hooks() {
  set_setting_change_hook(setting_http_cert_file, server_certificate_changed);
  set_setting_change_hook(setting_codec_preference, codec_preference_changed);
  on_configuration_restored = reload_restored_configuration;
  default_configuration_fallback = web_file;
  global_number_formatter = format_global_number;
  set_registration_handlers();
  set_incoming_call_handlers();
  audio_call_language = call_language;
  set_dialog_event_handlers();
  set_trunk_status_handler();
  set_presence_handlers();
  set_system_message_handlers();
  set_message_handler();
  recording_alert_info = [] { return call_info_auto_answer; };
  call_usage_sample = sample_call_usage;
  leg_ringtones = &ringtone_entries;
  service_rules.auto_answer_tone = [] { return call_info_auto_answer; };
  service_rules.wakeup_display_name = [](const str& language) {
    return translate(str(), str("wakeup"), language);
  };
  provisioning_calls.service_flag_state = service_flag_state;
  provisioning_calls.acd_queue_update = acd_queue_update;
  provisioning_calls.translate = translate;
  registration_usage_sample = total_usage_sample;
  dispatch_hooks.cpu_load_percent = cpu_load_percent;
  dispatch_hooks.application_backlog = ctrl_queue_size;
  // Call control reaches the services, the phones, the records and
  // voicemail, which lie above it, through its entry tables.
  fill_feature_entries();
  fill_acd_entries();
  fill_service_entries();
  fill_phone_entries();
  fill_record_entries();
  fill_tapi_entries();
  fill_voicemail_entries();
  fill_web_entries();
  fill_pnp_web_calls();
  // New INVITEs get a call port, REGISTERs a binding; their bus questions
  // reach call control through the handlers set above.
  set_core_hooks();
}
