// The configuration fixture with the bus recorder and the stand-in lines:
// call control runs without the core, its commands are recorded, and where
// it handed a call is read from the stand-ins' log lines (the services'
// entries are those of service_stand_ins.h).
#pragma once

#include <string>
#include <vector>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "record_count.h"
#include "service_stand_ins.h"

struct leg_fixture : pbx_config {
  bus_recorder bus;

  void SetUp() override {
    pbx_config::SetUp();
    set_log_length(-1);
    bus.clear();
    stand_in::set_service_stand_ins();
    count_written_records();
    ctrl_run_mutex.lock();
  }
  void TearDown() override {
    ctrl_run_mutex.unlock();
    clear_service_entries();
    call_records = default_record_entries();
    voicemail_calls = default_voicemail_entries();
    bus.clear();
    pbx_config::TearDown();
  }

  static std::string t(const str& s) {
    return std::string(s.data(), s.length());
  }

  // The stand-in lines ("Stand-in NAME: WHAT") written so far, as
  // "NAME: WHAT", in order; only those of the given name when not empty.
  // The external-call service's traces of a hand-over count in the same
  // form: "extcall::start_card: KEY DESTINATION" and "extcall::start: ROW
  // ACCOUNT DESTINATION".
  std::vector<std::string> stand_ins(const std::string& name = "") {
    std::vector<std::string> out;
    log_mutex.lock();
    for (const log_entry& e : log_entries) {
      std::string text = t(e.text);
      if (text.rfind("Extcall: Start of call ", 0) == 0) {
        std::string rest = text.substr(23);
        size_t with = rest.find(" with ");
        text = "Stand-in extcall::start_card: " + rest.substr(0, with) + " " +
               rest.substr(with + 6);
      } else if (text.rfind("Extcall: Placing call ", 0) == 0) {
        std::string rest = text.substr(22);
        size_t of = rest.find(" of account ");
        size_t to = rest.find(" to ", of);
        text = "Stand-in extcall::start: " + rest.substr(0, of) + " " +
               rest.substr(of + 12, to - of - 12) + " " + rest.substr(to + 4);
      }
      if (text.rfind("Stand-in ", 0) != 0) continue;
      text = text.substr(9);
      if (name.empty() || text.rfind(name + ":", 0) == 0) out.push_back(text);
    }
    log_mutex.unlock();
    return out;
  }
  // Empties the log. A unique line is written first, so that the next
  // line is never folded into a repetition of the last one.
  void forget_log() {
    static int marks = 0;
    log_write(log_general, 0, str::format("test mark %d", ++marks), str::null);
    log_mutex.lock();
    log_entries.clear();
    log_mutex.unlock();
  }
  bool logged(const std::string& text) { return count_log(text) > 0; }

  // A calls row as call control leaves it for an incoming leg.
  int leg(const char* id, const char* reference = "", int extension = 0,
          int domain = 0) {
    int row = calls.new_row(false);
    calls.set(row, col_id, str(id), false, false);
    calls.set(row, col_reference, str(reference), false, false);
    if (extension)
      calls.set(row, col_extension, str(extension, 1), false, false);
    if (domain) calls.set(row, col_domain, str(domain, 1), false, false);
    return row;
  }
  std::string col(int row, const str& column) {
    return t(calls.get(row, column));
  }
};
