// The whole road of one call from extension 201 to extension 202 in
// process, through the application's bus handlers: the policy question,
// the new call and the attendant's hand-over to 202's two registrations
// (two StartDialog), 180 on both legs, 200 on the first (the other ended as
// completed elsewhere, the pair connected), the caller's hang-up and the
// record in the file destination. The core is played by the bus recorder:
// every command is parsed off srv_queue, nothing is sent. With 0, 100 and
// 250 other calls in the calls table (connected pairs of other extensions
// of the same domain), so that the scans of the table show as growth.
#include <string>
#include <vector>

#include "bus/dispatch.h"
#include "call_road.h"

namespace {

struct road_fixture : road_tables {
  int caller = 0, called = 0;
  road_fixture() : road_tables("road") {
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
    add_other_extensions();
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
};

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

void BM_ExtensionCallRoad(benchmark::State& state) {
  run_roads<road_fixture>(state, road_once, "the road did not reach the join");
}
BENCHMARK(BM_ExtensionCallRoad)->Arg(0)->Arg(100)->Arg(250);

}  // namespace

int main(int argc, char** argv) {
  return road_main<road_fixture>(argc, argv, road_once, false);
}
