// The fixture of the call-control tests: a fresh working directory with the
// tables opened empty, default settings and every log line kept; helpers
// that make calls rows, domains and accounts; and a recorder of the bus
// commands that the application posted for the core, each written as
// "Name a=1 b=2" with its children in order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/work_dir.h"
#include "bus/playback_messages.h"
#include "bus/queues.h"
#include "callcontrol/call_clock.h"
#include "callcontrol/calls.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "foundation/xml.h"
#include "record_count.h"
#include "service_stand_ins.h"

inline std::string text(const str& t) {
  return std::string(t.data(), t.length());
}

struct call_fixture : ::testing::Test {
  work_dir dir;
  call_language_lookup saved_language = audio_call_language;

  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    settings_assign_defaults();
    config_tables_setup();
    call_clock_clear();
    clear_log();
    srv_queue.clear();
    audio_call_language = call_language;
    stand_in::set_service_stand_ins();
    count_written_records();
  }
  void TearDown() override {
    call_records = default_record_entries();
    voicemail_calls = default_voicemail_entries();
    clear_service_entries();
    audio_call_language = saved_language;
    srv_queue_timeout.clear();
    srv_queue.clear();
    config_tables_clear();
    log_reset_state();
  }

  // A calls row with the columns given as name, value pairs.
  int add_call(const char* id,
               std::vector<std::pair<const str*, const char*>> columns = {}) {
    int row = calls.new_row(false);
    calls.set(row, col_id, str(id), false, false);
    for (auto& [column, value] : columns)
      calls.set(row, *column, str(value), false, false);
    return row;
  }
  std::string get(int row, const str& column) {
    return text(calls.get(row, column));
  }

  int add_domain(const char* name) {
    int d = domains.new_row(false);
    domains.set(d, col_name, str(name), false, false);
    return d;
  }
  // A users row of the type; id names the row of the type's table.
  int add_account(int domain, const str& type, int id) {
    int u = users.new_row(false);
    users.set(u, col_type, type, false, false);
    users.set(u, col_domain, str(domain, 1), false, false);
    users.set(u, col_id, str(id, 1), false, false);
    return u;
  }
  int add_extension(int domain) {
    int e = extensions.new_row(false);
    extensions.set(e, col_first_name, str("x"), false, false);
    return add_account(domain, t_extensions, e);
  }
  std::string extension_setting(int account, const str& column) {
    return text(extensions.get(users.get(account, col_id).to_int(), column));
  }

  // The bus commands posted since the last call, in order, taken off the
  // queue.
  std::vector<std::string> commands() {
    std::vector<std::string> out;
    for (const str& message : srv_queue) {
      std::string m = text(message);
      size_t open = m.find("<env:Body>"), close = m.rfind("</env:Body>");
      if (open == std::string::npos || close == std::string::npos) continue;
      str body(m.substr(open + 10, close - open - 10).c_str());
      while (!body.empty()) {
        str piece = xml_pop_element(body);
        xml_element e(piece, true);
        if (e.name().empty()) continue;
        std::string line = text(soap_local_name(e.name()));
        str children = e.raw_content();
        while (!children.empty()) {
          str c = xml_pop_element(children);
          xml_element child(c, true);
          if (child.name().empty()) continue;
          line += " " + text(child.name()) + "=" + text(child.content());
        }
        out.push_back(line);
      }
    }
    srv_queue.clear();
    return out;
  }

  // The expected text of a SetDialogState.
  static std::string dialog_state(const std::string& key, int code,
                                  const std::string& reason, bool dtmf = false,
                                  const std::string& files = "",
                                  bool loop = false) {
    return "SetDialogState CallID=" + key + " PlayFile=" + files +
           " PlayLoop=" + (loop ? "true" : "false") +
           " PlayAlert=false ConfDest= AnalyseDTMF=" +
           (dtmf ? "true" : "false") + " StateCode=" + std::to_string(code) +
           " StateReason=" + reason;
  }
  // Music on hold switched off for the leg.
  static std::string music_off(const std::string& key) {
    return "SetMohFile CallID=" + key +
           " MOHFile= MOHDestination=0 MOHDelta=-512";
  }
  static std::string answer(const std::string& key, bool dtmf = false) {
    return dialog_state(key, 200, "Ok", dtmf);
  }
  static std::string connect(const std::string& first,
                             const std::string& second) {
    return "ConnectCalls CallID=" + first + " CallID=" + second;
  }

  // Every log line, in order.
  std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    log_mutex.lock();
    for (const log_entry& e : log_entries) out.push_back(text(e.text));
    log_mutex.unlock();
    return out;
  }
  // The log lines that start with the prefix.
  std::vector<std::string> lines_starting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : log_lines())
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }
  bool logged(const std::string& line, int level) {
    bool found = false;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      found |= text(e.text) == line && e.level == level;
    log_mutex.unlock();
    return found;
  }
  // Empties the log and its repetition state: the next line is kept even
  // when it repeats the last one.
  void clear_log() {
    log_reset_state();
    log_up = true;
    set_log_level(9);
    set_log_length(-1);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
  }
};
