/*
 * Holds the system's settings as text in one array indexed by setting number, and maps between
 * those numbers and their text keys. A constant table supplies key and default for each number in
 * use, and an index built from it on first use serves the lookups. Start-up values come from
 * settings_assign_defaults, which stores them without side effects. Later changes go through
 * set_setting, which stores under settings_mutex, then runs the hook and log switches with the
 * mutex released, and saves last if asked. Readers get a copy taken under the same mutex.
 */
#include "config/settings.h"

#include "config/branding.h"
#include "config/setting_numbers.h"
#include "config/settings_file.h"
#include "foundation/log.h"

// Indexed by setting number. The functions below touch it only while holding settings_mutex and
// hand out copies, so a reader never sees a string that is being replaced.
str setting_values[setting_count];
// Filled by settings_assign_defaults. The lookups in this file do not read it; they go through
// key_text and so work before the defaults are assigned.
str setting_keys[setting_count];
// Guards setting_values and the filling of setting_keys. It is released before hooks, log switches
// and save_settings run, so that code can call get_setting without meeting a lock its own thread
// still holds.
mutex settings_mutex;

namespace {

// Set at start-up, before the threads run; read without a lock.
setting_change_hook change_hooks[setting_count];

// One row of the defaults table. The number is stored in the row because position and number drift
// apart after the first gap: number 35 sits at position 34.
struct setting_default {
  // Tells settings_assign_defaults where the start value comes from: value copies default_value,
  // branding asks branding_text, and none leaves the stored value as it is.
  enum kind_t { value, none, branding };
  int number;
  // Never null in the table, so a str can be built from it without a test. It is empty for numbers
  // 22 and 45, which therefore cannot be told apart by key.
  const char* key;
  // Read only when kind is value. Rows of the other kinds hold nullptr here, so kind has to be
  // tested before this is turned into a str.
  const char* default_value;
  kind_t kind;
};

// Numbers 34, 47 and 176 are not used and have no entry.
const setting_default defaults[] = {
    {0, "log_level", "5", setting_default::value},
    {1, "log_filename", "", setting_default::value},
    {2, "log_length", "100", setting_default::value},
    {3, "log_keep", "3", setting_default::value},
    {4, "log_sip_register", "false", setting_default::value},
    {5, "log_sip_subnot", "false", setting_default::value},
    {6, "log_sip_options", "false", setting_default::value},
    {7, "log_sip_dialog", "false", setting_default::value},
    {8, "log_sip_watchlist", "", setting_default::value},
    {9, "log_sip_level", "7", setting_default::value},
    {10, "log_sip_routing", "false", setting_default::value},
    {11, "log_event_general", "true", setting_default::value},
    {12, "log_event_sip", "true", setting_default::value},
    {13, "log_event_media", "true", setting_default::value},
    {14, "log_event_app", "true", setting_default::value},
    {15, "log_event_email", "true", setting_default::value},
    {16, "log_event_web", "true", setting_default::value},
    {17, "log_event_register", "true", setting_default::value},
    {18, "log_event_snmp", "true", setting_default::value},
    {19, "log_event_trunk", "true", setting_default::value},
    {20, "log_event_soap", "true", setting_default::value},
    {21, "log_event_tftp", "true", setting_default::value},
    {22, "", nullptr, setting_default::none},
    {23, "log_event_pstn", "true", setting_default::value},
    {24, "log_event_sql", "true", setting_default::value},
    {25, "reboot", "", setting_default::value},
    {26, "show_gain", "false", setting_default::value},
    {27, "dtmf_gain", "512", setting_default::value},
    {28, "tone_gain", "256", setting_default::value},
    {29, "tone_thres", "50", setting_default::value},
    {30, "tone_repeat", "5", setting_default::value},
    {31, "affinity_mask", "", setting_default::value},
    {32, "email_cpu_limit", "true", setting_default::value},
    {33, "email_trunk_change", "true", setting_default::value},
    {35, "email_regstatus", "true", setting_default::value},
    {36, "email_restart_system", "true", setting_default::value},
    {37, "email_new_recording", "true", setting_default::value},
    {38, "email_coline_allocation", "true", setting_default::value},
    {39, "email_emergency_call", "true", setting_default::value},
    {40, "email_rtp_timeout", "true", setting_default::value},
    {41, "email_call_timeout", "true", setting_default::value},
    {42, "email_address_change", "true", setting_default::value},
    {43, "email_bye_no_media", "true", setting_default::value},
    {44, "email_cpu_report", "true", setting_default::value},
    {45, "", "true", setting_default::value},
    {46, "version", "", setting_default::value},
    {48, "code_ipadr", "", setting_default::value},
    {49, "code_restore", "", setting_default::value},
    {50, "code_fabtest", "", setting_default::value},
    {51, "code_version", "*#5190213#", setting_default::value},
    {52, "sys_name", "", setting_default::value},
    {53, "max_loop", "10", setting_default::value},
    {54, "extended_status", "", setting_default::value},
    {55, "trunk_reinvite", "false", setting_default::value},
    {56, "ip_http_port", "80", setting_default::value},
    {57, "ip_https_port", "443", setting_default::value},
    {58, "ip_sip_udp_port", "5060", setting_default::value},
    {59, "ip_sip_tcp_port", "5060", setting_default::value},
    {60, "ip_sip_tls_port", "5061", setting_default::value},
    {61, "ip_snmp_port", "161", setting_default::value},
    {62, "ip_snmp_community", "vortal", setting_default::value},
    {63, "ip_tftp_port", "69", setting_default::value},
    {64, "ip_replacement_list", "", setting_default::value},
    {65, "ip_routing_list", "", setting_default::value},
    {66, "c2d_root", "", setting_default::value},
    {67, "max_udp_invite", "10", setting_default::value},
    {68, "tftp_write", "false", setting_default::value},
    {69, "tftp_log", "true", setting_default::value},
    {70, "pnp_use_mac", "true", setting_default::value},
    {71, "port_begin", "49152", setting_default::value},
    {72, "port_end", "64512", setting_default::value},
    {73, "port_bind4", "", setting_default::value},
    {74, "port_bind6", "", setting_default::value},
    {75, "ip_manual_ip1", nullptr, setting_default::none},
    {76, "ip_manual_ip2", nullptr, setting_default::none},
    {77, "http_cert_file", "", setting_default::value},
    {78, "http_tls_web", "", setting_default::value},
    {79, "http_rate", "5", setting_default::value},
    {80, "sip_rate", "2", setting_default::value},
    {81, "pw_user", "admin", setting_default::value},
    {82, "pw_pass", "", setting_default::value},
    {83, "pw_trusted", "127.0.0.1 [::1]", setting_default::value},
    {84, "password_policy", "medium", setting_default::value},
    {85, "session_timeout", "3600", setting_default::value},
    {86, "timeout_connected", "120", setting_default::value},
    {87, "timeout_hold", "3600", setting_default::value},
    {88, "timeout_conference", "3600", setting_default::value},
    {89, "allow_pass_through", "true", setting_default::value},
    {90, "cookie_duration", "2592000", setting_default::value},
    {91, "seize_timeout", "60", setting_default::value},
    {92, "tcpcon_web", "10", setting_default::value},
    {93, "tcpcon_sip", "256", setting_default::value},
    {94, "soap_trusted_ip", "localhost", setting_default::value},
    {95, "snmp_trusted_ip", "", setting_default::value},
    {96, "web_width", "984", setting_default::value},
    {97, "cdr_keep", "7d", setting_default::value},
    {98, "cdr_list_size", "30", setting_default::value},
    {99, "button_speed_on_busy", "false", setting_default::value},
    {100, "button_speed_on_idle", "false", setting_default::value},
    {101, "conf_terminate", "*9", setting_default::value},
    {102, "conf_sendlist", "*1", setting_default::value},
    {103, "min_expires", "30", setting_default::value},
    {104, "max_expires", "360", setting_default::value},
    {105, "cdr_email_size", "1000", setting_default::value},
    {106, "symmetrical_rtp", "true", setting_default::value},
    {107, "jitter_advance", "true", setting_default::value},
    {108, "packet_size", "20", setting_default::value},
    {109, "always_send_ptime", "false", setting_default::value},
    {110, "max_regs", "5", setting_default::value},
    {111, "short_header", "false", setting_default::value},
    {112, "support_update", "false", setting_default::value},
    {113, "search_audio", "false", setting_default::value},
    {114, "codec_preference", "0 8 9 18 2 3", setting_default::value},
    {115, "codec_lock", "true", setting_default::value},
    {116, "mcast_addresses", "", setting_default::value},
    {117, "max_calls", "", setting_default::value},
    {118, "max_tar", "2097152", setting_default::value},
    {119, "nat_udp", "30", setting_default::value},
    {120, "nat_tcp", "180", setting_default::value},
    {121, "soap_cdr_adr", "", setting_default::value},
    {122, "soap_mailbox_file", "", setting_default::value},
    {123, "language_audio", "en", setting_default::value},
    {124, "language_tones", "en", setting_default::value},
    {125, "language_web", "en", setting_default::value},
    {126, "pnp_description", "pnp.xml", setting_default::value},
    {127, "ring_description", "ringtones.xml", setting_default::value},
    {128, "sip_mcast_net", "true", setting_default::value},
    {129, "message_management", "false", setting_default::value},
    {130, "loop_detection", "true", setting_default::value},
    {131, "offer_sdes", "true", setting_default::value},
    {132, "inband_decoding", "true", setting_default::value},
    {133, "max_call_duration", "7200", setting_default::value},
    {134, "max_rec_duration", "3600", setting_default::value},
    {135, "ani_dom_admin", "true", setting_default::value},
    {136, "trunk_dom_admin", "true", setting_default::value},
    {137, "dp_dom_admin", "true", setting_default::value},
    {138, "ac_dom_admin", "true", setting_default::value},
    {139, "perm_sip_pass", "true", setting_default::value},
    {140, "multiple_hot_destking", "false", setting_default::value},
    {141, "register_via_count", "true", setting_default::value},
    {142, "send_recording", "true", setting_default::value},
    {143, "cdr_type", "", setting_default::value},
    {144, "mysql_user_name", "", setting_default::value},
    {145, "mysql_password", "", setting_default::value},
    {146, "mysql_db_name", "", setting_default::value},
    {147, "mysql_table_name", "", setting_default::value},
    {148, "cdr_file_name", "$c/$m/$d.csv", setting_default::value},
    {149, "cdr_field_seperator", ",", setting_default::value},
    {150, "pref_http_scheme", "http", setting_default::value},
    {151, "pref_http_address", "", setting_default::value},
    {152, "backup_program", "", setting_default::value},
    {153, "record_location", "$r/$d/$t-$i-$u-$n.wav", setting_default::value},
    {154, "record_compress", "false", setting_default::value},
    {155, "cdr_format", "$w$5e$10c$5d", setting_default::value},
    {156, "languages_web", "en", setting_default::value},
    {157, "languages_tones", "en", setting_default::value},
    {158, "languages_audio", "en", setting_default::value},
    {159, "html_toggle_color", "#e6faff", setting_default::value},
    {160, "html_edit_transparent", "img/edit_trans.gif",
     setting_default::value},
    {161, "html_delete_transparent", "img/delete_trans.gif",
     setting_default::value},
    {162, "html_copy_transparent", "img/copy_trans.gif",
     setting_default::value},
    {163, "html_new_transparent", "img/new_trans.gif", setting_default::value},
    {164, "html_urgent_transparent", "img/urgent_trans.gif",
     setting_default::value},
    {165, "html_private_transparent", "img/private_trans.gif",
     setting_default::value},
    {166, "html_record_transparent", "img/record_trans.gif",
     setting_default::value},
    {167, "html_speaker_transparent", "img/speaker_trans.gif",
     setting_default::value},
    {168, "html_calendar", "img/calendar.gif", setting_default::value},
    {169, "app_login_text", nullptr, setting_default::branding},
    {170, "app_footer", nullptr, setting_default::branding},
    {171, "app_link", nullptr, setting_default::branding},
    {172, "app_help", nullptr, setting_default::branding},
    {173, "app_user_agent", nullptr, setting_default::branding},
    {174, "app_product", nullptr, setting_default::branding},
    {175, "app_logo", "", setting_default::value},
    {177, "timezone", "GMT", setting_default::value},
    {178, "ntp_host", "pool.ntp.org", setting_default::value},
    {179, "ip_ntp_port", "", setting_default::value},
    {180, "tos_rtp", "ef", setting_default::value},
    {181, "tos_sip", "cs5", setting_default::value},
    {182, "diversion_style", "", setting_default::value},
    {183, "code_record", "false", setting_default::value},
    {184, "performance_limit", "75", setting_default::value},
    {185, "email_list_performance", "", setting_default::value},
    {186, "bandwidth", "", setting_default::value},
    {187, "cellphone_timeout", "20", setting_default::value},
    {188, "camp_enabled", "true", setting_default::value},
    {189, "conf_expiry", "86400", setting_default::value},
    {190, "offer_pickup", "false", setting_default::value},
    {191, "provision_domain_name", "false", setting_default::value},
    {192, "email_from", "", setting_default::value},
    {193, "email_user", "", setting_default::value},
    {194, "email_pass", "", setting_default::value},
    {195, "email_smtp", "", setting_default::value},
    {196, "smtp_starttls", "true", setting_default::value},
    {197, "email_global", "false", setting_default::value},
    {198, "crm_server_adr", "", setting_default::value},
    {199, "max_tcp_length", "16777216", setting_default::value},
};

// Counts rows, not setting numbers: the numbers run from 0 to 199 with three gaps, which gives
// 197. Use it to walk defaults, and setting_count to walk setting_values.
constexpr int default_entries = sizeof(defaults) / sizeof(defaults[0]);

// Index into defaults by setting number; -1 for the unused numbers.
struct number_table {
  // For example entry[33] is 33, entry[35] is 34 and entry[199] is 196. A new row in defaults
  // needs a number below setting_count, or the constructor writes past the end of this array.
  int entry[setting_count];
  number_table() {
    // The fill with -1 has to come first, since the second loop writes only the numbers that have
    // a row. If two rows had the same number, the later one would win.
    for (int i = 0; i < setting_count; ++i) entry[i] = -1;
    for (int i = 0; i < default_entries; ++i) entry[defaults[i].number] = i;
  }
};

// The table is built during the first call, and the language guarantees that this happens once
// even if several threads arrive together. It is not changed afterwards, so reading it needs no
// lock.
const number_table& numbers() {
  static const number_table table;
  return table;
}

// Returns a pointer to a string literal, which stays valid for the whole run and must not be
// freed. Numbers out of range and numbers without a row both give the empty string, never null, so
// callers can compare or copy the result directly.
const char* key_text(int number) {
  if (number < 0 || number >= setting_count) return "";
  int e = numbers().entry[number];
  return e < 0 ? "" : defaults[e].key;
}

// The side effect of a changed value; runs without settings_mutex. The log
// switches are applied here; other owners register a hook.
void apply_setting(int number, const str& value) {
  // The hook comes first and also runs for numbers that the switch handles, so a registered hook
  // adds to the log handling and does not replace it.
  if (change_hooks[number]) change_hooks[number](value);
  switch (number) {
    case setting_log_level: set_log_level(value.to_int()); break;
    case setting_log_filename: set_log_filename(value); break;
    case setting_log_length: set_log_length(value.to_int()); break;
    // This one setting drives two categories, so changing it also overwrites what number 22 last
    // set for log_http_client.
    case setting_log_event_web:
      set_log_category(log_web, setting_switched_on(value));
      set_log_category(log_http_client, setting_switched_on(value));
      break;
    // Has an empty key and no default, and switches log_http_client alone, leaving log_web as it
    // was.
    case 22:
      set_log_category(log_http_client, setting_switched_on(value));
      break;
    case setting_log_event_pstn:
      set_log_category(log_pstn, setting_switched_on(value));
      break;
    case setting_log_event_sql:
      set_log_category(log_sql, setting_switched_on(value));
      break;
    default:
      // log_event_general .. log_event_tftp switch categories 0 to 10.
      if (number >= setting_log_event_general &&
          number <= setting_log_event_tftp)
        set_log_category(number - setting_log_event_general,
                         setting_switched_on(value));
      break;
  }
}

// Turns one word of a codec list into its number. A numeric word is passed on unchecked, so 99
// comes back as 99, and an unknown name gives -1; normalise_codec_list drops both.
int codec_word_number(const str& word) {
  if (word.is_number()) return word.to_int();
  if (word.equals_nocase("ulaw")) return 0;
  if (word.equals_nocase("alaw")) return 8;
  if (word.equals_nocase("gsm")) return 3;
  if (word.equals_nocase("g729")) return 18;
  if (word.equals_nocase("g726")) return 2;
  if (word.equals_nocase("g722")) return 9;
  return -1;
}

}  // namespace

// Only the text false counts as off. An empty value, 0 or no therefore counts as on.
bool setting_switched_on(const str& value) { return !(value == "false"); }

// Each number has one slot, so a second registration replaces the first, and a null hook removes
// it because apply_setting tests the slot before calling. Registering does not call the hook with
// the current value. A number out of range is ignored.
void set_setting_change_hook(int number, setting_change_hook hook) {
  if (number >= 0 && number < setting_count) change_hooks[number] = hook;
}

// Searches by number and ignores case. An unknown key gives setting_count, which get_setting and
// set_setting reject as out of range, so the result can be passed on to them without a test. An
// empty key gives 22, the lowest number whose key is empty.
int setting_index(const str& key) {
  for (int i = 0; i < setting_count; ++i) {
    // The empty key of an unused number never comes before 22.
    if (key.equals_nocase(key_text(i))) return i;
  }
  return setting_count;
}

str setting_key(int number) { return str(key_text(number)); }

// True when the number has a row in defaults. That includes 22 and 45 despite their empty keys, so
// an empty setting_key does not mean that a number is unlisted.
bool setting_listed(int number) {
  return number >= 0 && number < setting_count && numbers().entry[number] >= 0;
}

// Returns a copy, which stays valid when another thread changes the setting afterwards. A number
// out of range gives str::null.
str get_setting(int number) {
  if (number < 0 || number >= setting_count) return str::null;
  settings_mutex.lock();
  str copy = setting_values[number];
  settings_mutex.unlock();
  // The codec list is cleaned on each read and not when stored, so setting_values keeps the text
  // as it was entered. This works on the local copy and needs no lock.
  if (number == setting_codec_preference) return normalise_codec_list(copy);
  return copy;
}

// Changing log_level from 5 to 7 stores the text and then calls set_log_level(7); setting 7 again
// applies nothing. Saving does not depend on a change: with save set, the settings are written
// even when the value was the same.
void set_setting(int number, const str& value, bool save) {
  if (number < 0 || number >= setting_count) return;
  settings_mutex.lock();
  // Comparing and storing happen under one lock, so no other writer can slip in between. The
  // result is kept in a local because it is needed after the unlock.
  bool changed = !(setting_values[number] == value);
  if (changed) setting_values[number] = value;
  settings_mutex.unlock();
  if (changed) apply_setting(number, value);
  if (save) save_settings();
}

// Stores without running the hook or log switches and without saving. A later set_setting with the
// same text finds no difference and applies nothing either, so a caller that needs the effect has
// to bring it about itself.
void set_setting_raw(int number, const str& value) {
  if (number < 0 || number >= setting_count) return;
  settings_mutex.lock();
  setting_values[number] = value;
  settings_mutex.unlock();
}

// Copies all listed settings under one lock, so the map shows a single moment and not a mix of
// before and after a change. Entries already in the map under other keys remain. The codec list
// appears as stored, without the cleaning that get_setting does.
void settings_to_map(std::map<str, str>& map) {
  settings_mutex.lock();
  for (int i = 0; i < default_entries; ++i) {
    map[str(defaults[i].key)] = setting_values[defaults[i].number];
  }
  settings_mutex.unlock();
}

// Rewrites a list of codec names or numbers as numbers separated by single spaces, in the order
// given. For example "ulaw 5 G729 alaw" becomes "0 18 8": 5 is not in the accepted set and is
// dropped. Repeats are kept, so "8 alaw" gives "8 8".
str normalise_codec_list(const str& text) {
  str result;
  for (int i = 0;; ++i) {
    str word = text.field(i, ' ');
    // The loop has no other end: the first empty field stops it, and empty text gives an empty
    // result.
    if (word.empty()) break;
    int n = codec_word_number(word);
    if (n != 0 && n != 2 && n != 3 && n != 8 && n != 9 && n != 18) continue;
    // The separator goes in front of each codec but the first one kept, so dropped words leave no
    // stray spaces at the start, middle or end.
    if (!result.empty()) result += ' ';
    result += str(n, 0);
  }
  return result;
}

// Writes the values directly, so no hook or log switch runs and nothing is saved. Setting a value
// equal to its default straight afterwards counts as no change in set_setting.
void settings_assign_defaults() {
  // Under the lock: at a restart the core's threads read settings meanwhile.
  settings_mutex.lock();
  for (int i = 0; i < default_entries; ++i) {
    const setting_default& d = defaults[i];
    // Rows of kind none match neither branch, so numbers 22, 75 and 76 keep what they held when
    // this runs again at a restart.
    if (d.kind == setting_default::value) {
      setting_values[d.number] = str(d.default_value);
    } else if (d.kind == setting_default::branding) {
      // Called with settings_mutex held, unlike the hooks, so branding_text has to manage without
      // get_setting or anything else that takes this lock.
      setting_values[d.number] = branding_text(d.number);
    }
  }
  // Runs over all numbers and not over the table, so the unused ones get an empty key as well.
  for (int i = 0; i < setting_count; ++i) setting_keys[i] = str(key_text(i));
  settings_mutex.unlock();
}
