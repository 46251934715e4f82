// The whole road of one call from extension 201 to the outside number
// 95551234 in process, through the application's bus handlers: the policy
// question, the new call, routing to the external-call service, the dial
// plan (entry "9*" on trunk B, after 20 entries that do not match), the
// StartDialog of the trunk leg with a CO line of the trunk, 183 with early
// media, 200, the caller's hang-up and the record in the file destination.
// The core is played by the bus recorder: every command is parsed off
// srv_queue, nothing is sent. With 0, 100 and 250 other calls in the calls
// table (connected pairs of other extensions of the same domain), so that
// the scans of the table show as growth.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/support/bus_recorder.h"
#include "bus/dispatch.h"
#include "callcontrol/dial_plan.h"
#include "callcontrol/dialog_event_messages.h"
#include "callcontrol/global_number.h"
#include "callcontrol/incoming_call_messages.h"
#include "config/global_number.h"
#include "config/schema.h"
#include "config/settings.h"
#include "features/entries.h"
#include "foundation/log.h"
#include "provisioning/entries.h"
#include "records/entries.h"
#include "services/entries.h"
#include "voicemail/entries.h"

namespace {

constexpr int other_extensions = 300;
constexpr int co_lines_of_trunk = 4;

struct road_fixture {
  std::string path, old;
  int domain = 0, caller = 0, trunk = 0, plan = 0;
  int first_other = 0;
  road_fixture() {
    char t[] = "/tmp/bench_outside_road_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    log_up = false;
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    settings_assign_defaults();
    config_tables_setup();
    global_number_formatter = format_global_number;
    set_incoming_call_handlers();
    set_dialog_event_handlers();
    fill_feature_entries();
    fill_service_entries();
    fill_phone_entries();
    fill_record_entries();
    fill_voicemail_entries();
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("localhost"), false, false);
    domains.set(domain, col_country_code, str("1"), false, false);
    domains.set(domain, col_area_code, str("212"), false, false);
    domains.set(domain, col_camp_enabled, str("false"), false, false);
    domains.set(domain, col_cdr_adr, str("file"), true, false);
    int a = domain_alias.new_row(false);
    domain_alias.set(a, col_domain, str(domain, 1), false, false);
    domain_alias.set(a, col_name, str("localhost"), true, false);
    caller = add_extension("201", "secret201");
    for (int i = 0; i < other_extensions; ++i) {
      int account = add_extension(std::to_string(300 + i).c_str(), "x");
      if (!i) first_other = account;
    }
    trunk = trunks.new_row(false);
    trunks.set(trunk, col_name, str("B"), false, false);
    trunks.set(trunk, col_domain, str(domain, 1), false, false);
    trunks.set(trunk, col_outbound_proxy, str("127.0.0.3:5063"), false, false);
    trunks.set(trunk, col_reg_registrar, str("sip.b.example"), false, false);
    trunks.set(trunk, col_glob, str("plus"), false, false);
    trunks.set(trunk, col_failover, str("never"), true, false);
    for (int i = 0; i < co_lines_of_trunk; ++i) {
      int line = colines.new_row(false);
      colines.set(line, col_trunk, str(trunk, 1), false, false);
      colines.set(line, col_name, str::format("b%d", i + 1), true, false);
    }
    plan = dial_plan.new_row(false);
    dial_plan.set(plan, col_name, str("office"), false, false);
    dial_plan.set(plan, col_domain, str(domain, 1), true, false);
    domains.set(domain, col_default_dialplan, str(plan, 1), true, false);
    // Entries that do not take 955...: refused premium numbers, own numbers
    // looping back, other providers' prefixes.
    for (int i = 0; i < 20; ++i) {
      const char* fields[][3] = {{"-", "91900*", ""},
                                 {"*", "9212555*", "+1212555*"},
                                 {"1", "8*", ""},
                                 {"1", "^(00|011)([0-9]+)@.*", "sip:\\2@\\r"}};
      const char** f = fields[i % 4];
      entry(i + 1, f[0], f[1], f[2]);
    }
    entry(100, std::to_string(trunk).c_str(), "9*", "");
    check_dial_plan_entries();
  }
  ~road_fixture() {
    config_tables_clear();
    if (chdir(old.c_str()) != 0) std::abort();
    std::filesystem::remove_all(path);
  }

  void entry(int preference, const char* field, const char* pattern,
             const char* replacement) {
    int e = dial_plan_entry.new_row(false);
    dial_plan_entry.set(e, col_id, str(plan, 1), false, false);
    dial_plan_entry.set(e, col_preference, str(preference, 1), false, false);
    dial_plan_entry.set(e, col_trunk, str(field), false, false);
    dial_plan_entry.set(e, col_pattern, str(pattern), false, false);
    dial_plan_entry.set(e, col_replacement, str(replacement), true, false);
  }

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

using fields = std::vector<std::pair<std::string, std::string>>;

bool has(const std::vector<bus_command>& commands, const char* name) {
  for (const bus_command& c : commands)
    if (c.name == name) return true;
  return false;
}

// One road; false when a step did not give what the road needs (one
// StartDialog of the trunk leg, the ConnectCalls of the early media).
bool road_once(bus_recorder& bus, int n) {
  std::string a = "a" + std::to_string(n) + "@caller";
  std::string from = "<sip:201@localhost>;tag=a" + std::to_string(n);
  const char* to = "<sip:95551234@localhost>";
  bus.inject("GetDialogPolicy", fields{{"Call-ID", a},
                                       {"From", from},
                                       {"To", to},
                                       {"Transport", "udp:127.0.0.1:6201"},
                                       {"Trunk", ""}});
  auto started =
      bus.inject("GetDialogState", fields{{"Call-ID", a},
                                          {"From", from},
                                          {"To", to},
                                          {"URI", "sip:95551234@localhost"},
                                          {"Transport", "udp:127.0.0.1:6201"},
                                          {"Codec", "8"}});
  std::string leg;
  int legs = 0;
  for (const bus_command& c : started)
    if (c.name == "StartDialog") {
      leg = c.child("CallID");
      ++legs;
    }
  if (legs != 1) return false;
  auto early = bus.inject("DialogResponse", fields{{"Call-ID", leg},
                                                   {"CSeq", "1"},
                                                   {"Code", "183"},
                                                   {"Method", "INVITE"},
                                                   {"State", "early"},
                                                   {"Explanation", "Progress"},
                                                   {"HasSdp", "true"}});
  bool joined = has(early, "ConnectCalls");
  bus.inject("DialogResponse", fields{{"Call-ID", leg},
                                      {"CSeq", "1"},
                                      {"Code", "200"},
                                      {"Method", "INVITE"},
                                      {"State", "confirmed"},
                                      {"Explanation", "OK"},
                                      {"HasSdp", "true"}});
  bus.inject("DialogHangup", fields{{"Call-ID", a}});
  bus.inject("DialogEND", fields{{"Call-ID", leg}});
  bus.inject("DialogEND", fields{{"Call-ID", a}});
  bus.commands.clear();
  return joined;
}

// Lines in the CSV files of the file destination.
long csv_lines() {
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

void BM_OutsideCallRoad(benchmark::State& state) {
  road_fixture f;
  f.fill_other_calls(static_cast<int>(state.range(0)));
  bus_recorder bus;
  int n = 0;
  for (auto _ : state) {
    if (!road_once(bus, n++)) {
      state.SkipWithError("the road did not reach the early media");
      break;
    }
  }
  state.counters["calls_rows_left"] = calls.size() - state.range(0);
  state.counters["records_per_road"] =
      n ? static_cast<double>(csv_lines()) / n : 0;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutsideCallRoad)->Arg(0)->Arg(100)->Arg(250);

}  // namespace

// With DERAVUD_ROADS=N (and DERAVUD_OTHER_CALLS=M, default 0) the program
// runs exactly N roads on M other calls and no benchmark: under
// valgrind --tool=callgrind --toggle-collect='*road_once*' the collected
// instructions divided by N are the instructions per road.
int main(int argc, char** argv) {
  if (const char* roads = std::getenv("DERAVUD_ROADS")) {
    const char* others = std::getenv("DERAVUD_OTHER_CALLS");
    road_fixture f;
    f.fill_other_calls(others ? std::atoi(others) : 0);
    bus_recorder bus;
    int n = std::atoi(roads);
    for (int i = 0; i < n; ++i)
      if (!road_once(bus, i)) return 1;
    return csv_lines() == n ? 0 : 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
