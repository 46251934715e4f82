// The whole road of one call from extension 201 to extension 202 in
// process, through the application's bus handlers: the policy question,
// the new call and the attendant's hand-over to 202's two registrations
// (two StartDialog), 180 on both legs, 200 on the first (the other ended as
// completed elsewhere, the pair connected), the caller's hang-up and the
// record in the file destination. The core is played by the bus recorder:
// every command is parsed off srv_queue, nothing is sent. With 0, 100 and
// 250 other calls in the calls table (connected pairs of other extensions
// of the same domain), so that the scans of the table show as growth.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/support/bus_recorder.h"
#include "bus/dispatch.h"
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

struct road_fixture {
  std::string path, old;
  int domain = 0, caller = 0, called = 0;
  int first_other = 0;
  int legs_seen = 0;
  road_fixture() {
    char t[] = "/tmp/bench_road_XXXXXX";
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
    // The services, phones, records and voicemail as start-up fills them.
    fill_feature_entries();
    fill_service_entries();
    fill_phone_entries();
    fill_record_entries();
    fill_voicemail_entries();
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("localhost"), false, false);
    domains.set(domain, col_camp_enabled, str("false"), false, false);
    domains.set(domain, col_cdr_adr, str("file"), false, false);
    domains.set(domain, col_cfn_timeout, str("10"), false, false);
    domains.set(domain, col_mb_timeout, str("20"), true, false);
    int a = domain_alias.new_row(false);
    domain_alias.set(a, col_domain, str(domain, 1), false, false);
    domain_alias.set(a, col_name, str("localhost"), true, false);
    caller = add_extension("201", "secret201");
    called = add_extension("202", "secret202");
    extensions.set(users.get(called, col_id).to_int(), col_mb_enable,
                   str("false"), true, false);
    for (int i = 0; i < other_extensions; ++i) {
      int account = add_extension(std::to_string(300 + i).c_str(), "x");
      if (!i) first_other = account;
    }
    for (int i = 0; i < 2; ++i) {
      int r = registrations.new_row(false);
      registrations.set(r, col_domain, str(domain, 1), false, false);
      registrations.set(r, col_tuser, str(called, 1), false, false);
      registrations.set(r, col_fuser, str(called, 1), false, false);
      registrations.set(
          r, col_contact,
          str::format("<sip:202@127.0.0.1:%d;transport=udp>", 6202 + i), false,
          false);
      registrations.set(r, col_callid, str::format("reg%d@phone", i), true,
                        false);
    }
  }
  ~road_fixture() {
    config_tables_clear();
    if (chdir(old.c_str()) != 0) std::abort();
    std::system(("rm -rf " + path).c_str());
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

// One road; false when a step did not give what the road needs (the
// StartDialog of both registrations, the ConnectCalls).
bool road_once(bus_recorder& bus, int n) {
  std::string a = "a" + std::to_string(n) + "@caller";
  std::string from = "<sip:201@localhost>;tag=a" + std::to_string(n);
  bus.inject("GetDialogPolicy", fields{{"Call-ID", a},
                                       {"From", from},
                                       {"To", "<sip:202@localhost>"},
                                       {"Transport", "udp:127.0.0.1:6201"},
                                       {"Trunk", ""}});
  auto started =
      bus.inject("GetDialogState", fields{{"Call-ID", a},
                                          {"From", from},
                                          {"To", "<sip:202@localhost>"},
                                          {"URI", "sip:202@localhost"},
                                          {"Transport", "udp:127.0.0.1:6201"},
                                          {"Codec", "8"}});
  std::vector<std::string> legs;
  for (const bus_command& c : started)
    if (c.name == "StartDialog") legs.push_back(c.child("CallID"));
  if (legs.size() != 2) return false;
  for (const std::string& leg : legs)
    bus.inject("DialogResponse", fields{{"Call-ID", leg},
                                        {"CSeq", "1"},
                                        {"Code", "180"},
                                        {"Method", "INVITE"},
                                        {"State", "early"},
                                        {"Explanation", "Ringing"}});
  auto answered = bus.inject("DialogResponse", fields{{"Call-ID", legs[0]},
                                                      {"CSeq", "1"},
                                                      {"Code", "200"},
                                                      {"Method", "INVITE"},
                                                      {"State", "confirmed"},
                                                      {"Explanation", "OK"},
                                                      {"HasSdp", "true"}});
  bool joined = false;
  for (const bus_command& c : answered) joined |= c.name == "ConnectCalls";
  // The core reports the cancelled fork's end, then the caller's BYE.
  bus.inject("DialogEND", fields{{"Call-ID", legs[1]}});
  bus.inject("DialogHangup", fields{{"Call-ID", a}});
  bus.inject("DialogEND", fields{{"Call-ID", legs[0]}});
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

void BM_ExtensionCallRoad(benchmark::State& state) {
  road_fixture f;
  f.fill_other_calls(static_cast<int>(state.range(0)));
  bus_recorder bus;
  int n = 0;
  for (auto _ : state) {
    if (!road_once(bus, n++)) {
      state.SkipWithError("the road did not reach the join");
      break;
    }
  }
  state.counters["calls_rows_left"] = calls.size() - state.range(0);
  state.counters["records_per_road"] =
      n ? static_cast<double>(csv_lines()) / n : 0;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExtensionCallRoad)->Arg(0)->Arg(100)->Arg(250);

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
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
