// The IVR node object's life and its events: start, announcement, keys,
// timer.
#include "services/ivr_node.h"

#include <cstdlib>
#include <string>

#include "bus/call_state_messages.h"
#include "bus/dialog_timer_messages.h"
#include "bus/playback_messages.h"
#include "callcontrol/call_columns.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "config/account_lookups.h"
#include "config/config_files.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "records/http_client.h"
#include "sip/name_addr.h"

namespace {
constexpr int ms_per_second = 1000;
const str blanks(" \t\r\n");
const str state_announcement("announcement");
const str timer_name("ivrto");
const str timer_key("T");

void log_line(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

str now_text() { return str(std::to_string(now_milliseconds().value).c_str()); }
}  // namespace

ivr_node::ivr_node(const str& k) : key(k) {
  row = calls.find(col_id, key);
  if (!row) {
    log_line(0, str::format("IVR Node: Cannot find call %s", &key));
    return;
  }
  account = calls.get(row, col_ivr_user).to_int();
  if (account) {
    config = users.get(account, col_id).to_int();
    domain = user_domain(account);
  }
  loaded_state = state = calls.get(row, col_ivr_state);
  loaded_keys = keys = calls.get(row, col_ivr_var1);
  loaded_files = files = calls.get(row, col_ivr_files);
  loaded_pass = pass_start = calls.get(row, col_ivr_var2);
}

ivr_node::~ivr_node() {
  if (!row || !calls.row_exists(row)) return;
  write_changed_call_columns(row,
                             {{col_ivr_state, state, loaded_state},
                              {col_ivr_var1, keys, loaded_keys},
                              {col_ivr_files, files, loaded_files},
                              {col_ivr_var2, pass_start, loaded_pass}},
                             false);
}

str ivr_node::node_column(const str& column) const {
  if (!config) return str::null;
  return ivrnodes.get(config, column);
}

bool ivr_node::at_node() const {
  return row && calls.get(row, col_type) == c_type_ivrnode &&
         calls.get(row, col_ivr_user).to_int() == account;
}

bool ivr_node::asks_at(const str& address, const str& path) const {
  str scheme, server_address, server_path;
  url_split(node_column(col_soap_uri), scheme, server_address, server_path);
  return !server_address.empty() && server_address == address &&
         server_path == path;
}

void ivr_node::load_files() {
  files = trim(node_column(col_wavfile), blanks);
  pass_start = now_text();
}

void ivr_node::start() {
  if (!row) return;
  hangup_referencing_calls(key);
  send_clear_dialog_timeout(key);
  keys = str::null;
  str from = name_addr(calls.get(row, col_from)).get_uri().user();
  str to = name_addr(calls.get(row, col_to)).get_uri().user();
  str match_from = node_column(col_match_from);
  if (!match_from.empty() && initial_match(from, match_from)) return;
  str match_to = node_column(col_match_to);
  if (!match_to.empty() && initial_match(to, match_to)) return;
  call_set_stat_state(row, str("dt"));
  call_set_state(row, str("connected"), false);
  state = state_announcement;
  load_files();
  play_next();
  arm_input_timer();
}

bool ivr_node::play_next() {
  while (!files.empty()) {
    str file = files.word(0, blanks);
    files = trim(files.words_from(1, blanks), blanks);
    // A name that leaves the working folder is never played.
    str path = audio_file_path(key, file);
    if (!config_path_is_safe(path)) {
      log_line(3, str::format("IVR Node: Cannot play %s", &file));
      continue;
    }
    send_set_dialog_state(key, file, false, true, str::null, true, 200, c_ok,
                          str::null);
    return true;
  }
  return false;
}

void ivr_node::arm_input_timer() {
  str seconds = trim(node_column(col_timeout), blanks);
  if (seconds.empty()) return;
  str expires(
      std::to_string(static_cast<int64_t>(seconds.to_int()) * ms_per_second)
          .c_str());
  send_set_dialog_timeout(key, expires, timer_name, timer_key);
}

int ivr_node::answer_deadline_ms() const {
  int seconds = trim(node_column(col_timeout), blanks).to_int();
  if (seconds <= 0) return web_client_exchange_deadline_ms;
  int64_t ms = static_cast<int64_t>(seconds) * ms_per_second;
  return ms < INT32_MAX ? static_cast<int>(ms) : INT32_MAX;
}

void ivr_node::on_media_end() {
  if (!row) return;
  if (play_next()) return;
  uint64_t began = strtoull(pass_start.c_str(), nullptr, 10);
  uint64_t now = now_milliseconds().value;
  // A pass that ended at once (files that do not open) is not repeated.
  if (began && now >= began && now - began < ivr_short_pass_ms) return;
  load_files();
  play_next();
  on_dtmf(str("E"));
}

void ivr_node::on_timeout(const str& name, const str& argument) {
  if (name == timer_name) on_dtmf(argument);
}

void ivr_node::on_dtmf(const str& digit) {
  if (!row) return;
  if (digit.length() != 1) {
    log_line(0, str::format("Received unknown DTMF %s", &digit));
    return;
  }
  char c = digit[0];
  if (c >= '0' && c <= '9')
    send_set_dialog_state(key, str::null, false, false, str::null, true, 200,
                          c_ok, str::null);
  keys += digit;
  str rules = node_column(col_match);
  for (int i = 0;; ++i) {
    str rule = rules.word(i, blanks);
    if (rule.empty()) break;
    str result = regex_substitute(keys, rule);
    if (result.empty()) continue;
    act(result == "-" ? str::null : result, true);
    return;
  }
  if (c != 'E' && c != 'T') arm_input_timer();
}
