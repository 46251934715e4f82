// What the benchmarks of a call's whole road through the application's bus
// handlers share: the tables with the handlers and entries as start-up
// sets them, extensions and connected pairs of other calls, the count of
// records written, the benchmark's loop and a main that can run a fixed
// number of roads for callgrind.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/bus_recorder.h"
#include "bench_tables.h"
#include "callcontrol/dialog_event_messages.h"
#include "callcontrol/global_number.h"
#include "callcontrol/incoming_call_messages.h"
#include "config/global_number.h"
#include "features/entries.h"
#include "provisioning/entries.h"
#include "records/entries.h"
#include "services/entries.h"
#include "voicemail/entries.h"

using fields = std::vector<std::pair<std::string, std::string>>;

// One road on the bus recorder, the n-th; false when a step did not give
// what the road needs.
using road_function = bool (*)(bus_recorder& bus, int n);

struct road_tables : bench_tables {
  static constexpr int other_extensions = 300;
  int first_other = 0;

  // bench_tables(name), the global number form, the incoming-call and
  // dialog-event handlers, and the services, phones, records and voicemail
  // as start-up fills them.
  explicit road_tables(const std::string& name) : bench_tables(name) {
    global_number_formatter = format_global_number;
    set_incoming_call_handlers();
    set_dialog_event_handlers();
    fill_feature_entries();
    fill_service_entries();
    fill_phone_entries();
    fill_record_entries();
    fill_voicemail_entries();
  }

  // An extension of the domain with the password and one alias, the name
  // also its display name. Returns the users row.
  int add_extension(const char* name, const char* password) {
    int e = extensions.new_row(false);
    extensions.set(e, col_password, str(password), true, false);
    int u = users.new_row(false);
    users.set(u, col_type, t_extensions, false, false);
    users.set(u, col_domain, str(domain, 1), false, false);
    users.set(u, col_id, str(e, 1), false, false);
    int al = user_alias.new_row(false);
    user_alias.set(al, col_user, str(u, 1), false, false);
    user_alias.set(al, col_domain, str(domain, 1), false, false);
    user_alias.set(al, col_name, str(name), false, false);
    user_alias.set(al, col_display, str(name), true, false);
    users.set(u, col_alias, str(al, 1), true, false);
    return u;
  }

  // Extensions 300 and up (password "x"), the first in first_other.
  void add_other_extensions() {
    for (int i = 0; i < other_extensions; ++i) {
      int account = add_extension(std::to_string(300 + i).c_str(), "x");
      if (!i) first_other = account;
    }
  }

  // COUNT other calls: connected pairs between other extensions.
  void fill_other_calls(int count) {
    for (int i = 0; i < count; ++i) {
      str id = str::format("other%d@pbx#1", i / 2);
      int row = calls.new_row(false);
      calls.set(row, col_id, i % 2 ? str::format("other%d@pbx#2", i / 2) : id,
                false, false);
      if (i % 2) calls.set(row, col_reference, id, false, false);
      calls.set(row, col_domain, str(domain, 1), false, false);
      calls.set(row, col_extension, str(first_other + i, 1), false, false);
      calls.set(row, col_from, str("<sip:300@localhost>"), false, false);
      calls.set(row, col_to, str("<sip:301@localhost>"), false, false);
      calls.set(row, col_state, str("connected"), true, false);
    }
  }
};

// Lines in the CSV files of the file destination.
inline long csv_lines() {
  long n = 0;
  std::error_code ec;
  for (const auto& f :
       std::filesystem::directory_iterator("cdr/localhost", ec)) {
    std::ifstream in(f.path());
    std::string line;
    while (std::getline(in, line)) ++n;
  }
  return n;
}

// The benchmark: roads on range(0) other calls until one fails (skipped
// with the failure text); counts the rows left and the records per road.
template <class fixture>
void run_roads(benchmark::State& state, road_function road,
               const char* failure) {
  fixture f;
  f.fill_other_calls(static_cast<int>(state.range(0)));
  bus_recorder bus;
  int n = 0;
  for (auto _ : state) {
    if (!road(bus, n++)) {
      state.SkipWithError(failure);
      break;
    }
  }
  state.counters["calls_rows_left"] = calls.size() - state.range(0);
  state.counters["records_per_road"] =
      n ? static_cast<double>(csv_lines()) / n : 0;
  state.SetItemsProcessed(state.iterations());
}

// With DERAVUD_ROADS=N (and DERAVUD_OTHER_CALLS=M, default 0) runs exactly
// N roads on M other calls and no benchmark: under valgrind
// --tool=callgrind --toggle-collect='*road_once*' the collected
// instructions divided by N are the instructions per road. Returns 1 when
// a road failed, 2 when check_records and the records are not N, else 0.
// Otherwise runs the benchmarks.
template <class fixture>
int road_main(int argc, char** argv, road_function road, bool check_records) {
  if (const char* roads = std::getenv("DERAVUD_ROADS")) {
    const char* others = std::getenv("DERAVUD_OTHER_CALLS");
    fixture f;
    f.fill_other_calls(others ? std::atoi(others) : 0);
    bus_recorder bus;
    int n = std::atoi(roads);
    for (int i = 0; i < n; ++i)
      if (!road(bus, i)) return 1;
    return check_records && csv_lines() != n ? 2 : 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
