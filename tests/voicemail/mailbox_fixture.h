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
#include "config/prompts.h"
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

// The owner on the own phone of 202 with two new messages (m1 from 203,
// m2 from another domain), name_use "true", PIN 2468 and the optional
// prompts known in English.
struct Owner : Mailbox {
  int m1 = 0, m2 = 0;
  void SetUp() override {
    Mailbox::SetUp();
    m1 = add_message(ext[2], "true", "<sip:203@d1.example>");
    m2 = add_message(ext[2], "true", "<sip:x@other.example>");
    ext_set(ext[2], col_name_use, "true");
    ext_set(ext[2], col_mb_pin, "2468");
    calls.set(row, col_extension, str(ext[2], 1), false, false);
    audio_prompt_index.clear();
    for (const char* p : {"mb_to_move2", "mb_to_mark_urgent",
                          "mb_to_mark_private", "mb_saved2"})
      know(p);
  }
  void TearDown() override {
    audio_prompt_index.clear();
    Mailbox::TearDown();
  }
  // Makes the optional prompt known in English.
  static void know(const char* name) {
    std::string path = std::string("audio_en/") + name + ".wav";
    make_parent_dirs(str(path.c_str()));
    std::ofstream(path) << "prompt";
    index_prompt_file(str(name), str("en"));
  }
  std::string list_of(int m, int position) {
    return std::to_string(m) + ":" + std::to_string(position);
  }
  int add_message(int user, const char* fresh, const char* from) {
    int m = messages.new_row(false);
    str file = str::format("recordings/msg%d.wav", m);
    std::ofstream(file.c_str()) << "RIFF audio bytes " << m;
    messages.set(m, col_user, str(user, 1), false, false);
    messages.set(m, col_type, str("vmail"), false, false);
    messages.set(m, col_new, str(fresh), false, false);
    messages.set(m, col_from, str(from), false, false);
    messages.set(m, col_duration, str("7"), false, false);
    messages.set(m, col_start, time_ms_to_text(time_ms_now()), false, false);
    messages.set(m, col_filename, file, true, false);
    return m;
  }
  // Puts the call into the state with its list, buffer, speed and current
  // message, as an earlier event would have left them.
  void place(const char* s, const std::string& list, const char* digits,
             const char* speed) {
    calls.set(row, col_ivr_state, str(s), false, false);
    calls.set(row, col_ivr_var1, str(list.c_str()), false, false);
    calls.set(row, col_ivr_var2, str(digits), false, false);
    calls.set(row, col_ivr_var4, str(list.empty() ? 0 : std::stoi(list), 1),
              false, false);
    calls.set(row, col_ivr_var5, str(speed), true, false);
    bus.clear();
  }
  std::string col(int r, const str& c) { return t(messages.get(r, c)); }
  std::string ext_col(const str& c) {
    return t(get_extension_setting(ext[2], c));
  }
  std::string var(const str& c) { return t(calls.get(row, c)); }
};
