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
#include <string>
#include <vector>

#include "bus/dispatch.h"
#include "call_road.h"
#include "callcontrol/dial_plan.h"

namespace {

constexpr int co_lines_of_trunk = 4;

struct road_fixture : road_tables {
  int caller = 0, trunk = 0, plan = 0;
  road_fixture() : road_tables("outside_road") {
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
    add_other_extensions();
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
      add_dial_plan_entry(plan, i + 1, f[0], f[1], f[2]);
    }
    add_dial_plan_entry(plan, 100, std::to_string(trunk).c_str(), "9*", "");
    check_dial_plan_entries();
  }
};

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

void BM_OutsideCallRoad(benchmark::State& state) {
  run_roads<road_fixture>(state, road_once,
                          "the road did not reach the early media");
}
BENCHMARK(BM_OutsideCallRoad)->Arg(0)->Arg(100)->Arg(250);

}  // namespace

int main(int argc, char** argv) {
  return road_main<road_fixture>(argc, argv, road_once, true);
}
