// The mailbox fixture: a call row of type "mailbox" for 202 from 201, the
// real handlers reached through call control's dispatch, the commands
// posted for the core read back.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "callcontrol/dialog_event_messages.h"
#include "callcontrol/voicemail_entries.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/run_locks.h"
#include "voicemail/entries.h"
#include "voicemail/mailbox.h"

inline std::string t(const str& v) { return std::string(v.data(), v.length()); }

struct Mailbox : pbx_config {
  bus_recorder bus;
  int row = 0;
  void SetUp() override {
    pbx_config::SetUp();
    fill_voicemail_entries();
    set_dialog_event_handlers();
    make_parent_dirs(str("recordings/x"));
    row = calls.new_row(false);
    calls.set(row, col_id, str("m@h"), false, false);
    calls.set(row, col_type, str("mailbox"), false, false);
    calls.set(row, col_ivr_user, str(ext[2], 1), false, false);
    calls.set(row, col_extension, str(ext[1], 1), false, false);
    calls.set(row, col_from, str("<sip:201@d1.example>"), false, false);
  }
  void TearDown() override {
    voicemail_calls = default_voicemail_entries();
    bus.clear();
    pbx_config::TearDown();
  }
  void ext_set(int account, const str& column, const char* value) {
    extensions.set(users.get(account, col_id).to_int(), column, str(value),
                   false, false);
  }
  std::vector<bus_command> start(bool owner = false) {
    ctrl_run_mutex.lock();
    mailbox(str("m@h")).start(owner);
    ctrl_run_mutex.unlock();
    return bus.drain();
  }
  // Log lines holding the text.
  int logged(const std::string& part) {
    int n = 0;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      n += t(e.text).find(part) != std::string::npos;
    log_mutex.unlock();
    return n;
  }
  std::string state() { return t(calls.get(row, col_ivr_state)); }
  static const bus_command* find(const std::vector<bus_command>& sent,
                                 const std::string& name) {
    for (const bus_command& c : sent)
      if (c.name == name) return &c;
    return nullptr;
  }
  static std::string played(const std::vector<bus_command>& sent) {
    const bus_command* c = find(sent, "SetDialogState");
    return c ? c->child("PlayFile") : std::string();
  }
  // The lists of every SetDialogState sent, one per line.
  static std::string played_all(const std::vector<bus_command>& sent) {
    std::string out;
    for (const bus_command& c : sent)
      if (c.name == "SetDialogState") out += c.child("PlayFile") + "\n";
    return out;
  }
  // Moves the current message's start back by ms.
  void age_current(int ms) {
    int m = calls.get(row, col_ivr_var4).to_int();
    time_ms start = time_ms_from_text(messages.get(m, col_start));
    start.value -= uint64_t(ms);
    messages.set(m, col_start, time_ms_to_text(start), true, false);
  }
};
