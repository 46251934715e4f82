// The application's share of one call set-up: the policy answer and the
// new-call decision through routing to the service's start (the services'
// stand-ins), on 10,000 accounts in 100 domains with 500 calls in progress;
// the call limits and the free-line test with 512 rows; ringing one
// extension on 1, 5 and 20 registrations; DID mapping over ten rules.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bus/queues.h"
#include "callcontrol/calls.h"
#include "callcontrol/new_calls.h"
#include "callcontrol/ring_extension.h"
#include "config/schema.h"
#include "foundation/log.h"

namespace {

// The data that all benchmarks of this program share: accounts, calls in progress and one trunk
// with its rules. The two arrays turn a domain's number, 0 to 99, into table rows.
struct fixture {
  std::string path, old;
  int domains_made[100] = {};
  int first_account[100] = {};
  int trunk = 0;
  fixture() {
    char t[] = "/tmp/bench_calls_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    log_up = false;
    config_tables_setup();
    for (int d = 0; d < 100; d++) {
      int dom = domains.new_row(false);
      std::string name = "d" + std::to_string(d) + ".example";
      domains.set(dom, col_name, str(name.c_str()), false, false);
      domains.set(dom, col_country_code, str("1"), false, false);
      domains.set(dom, col_area_code, str("212"), false, false);
      domains.set(dom, col_max_calls, str("1000"), false, false);
      int a = domain_alias.new_row(false);
      domain_alias.set(a, col_domain, str(dom, 1), false, false);
      domain_alias.set(a, col_name, str(name.c_str()), false, false);
      domains_made[d] = dom;
      for (int i = 0; i < 100; i++) {
        int e = extensions.new_row(false);
        extensions.set(e, col_password, str("secret"), false, false);
        extensions.set(e, col_codecs, str("0 8 18"), false, false);
        extensions.set(e, col_lines, str("4"), false, false);
        int u = users.new_row(false);
        // Both rows are created before either is filled because they point at each other: the
        // account names its alias and the alias its account.
        int al = user_alias.new_row(false);
        users.set(u, col_type, t_extensions, false, false);
        users.set(u, col_id, str(e, 1), false, false);
        users.set(u, col_alias, str(al, 1), false, false);
        users.set(u, col_domain, str(dom, 1), false, false);
        user_alias.set(al, col_user, str(u, 1), false, false);
        user_alias.set(al, col_domain, str(dom, 1), false, false);
        // Every domain has the same names, 100 to 199, so a number such as 120 identifies an
        // account only together with its domain.
        user_alias.set(al, col_name, str(100 + i, 1), false, false);
        // Benchmarks reach other accounts by adding to this row, so users rows must be handed out
        // consecutively: plus 50 is then the account named 150.
        if (!i) first_account[d] = u;
      }
    }
    // i % 100 spreads the calls evenly, five to a domain, and all five name the same account. For
    // domain 3 these are busy3, busy103, busy203, busy303 and busy403.
    for (int i = 0; i < 500; i++) {
      int row = call_create(str(("busy" + std::to_string(i) + "@h#1").c_str()),
                            str("<sip:a@b>"), str("<sip:c@d>"), false, str());
      calls.set(row, col_domain, str(domains_made[i % 100], 1), false, false);
      calls.set(row, col_extension, str(first_account[i % 100] + 50, 1), false,
                false);
    }
    trunk = trunks.new_row(false);
    trunks.set(trunk, col_name, str("carrier"), false, false);
    trunks.set(trunk, col_domain, str(domains_made[7], 1), false, false);
    // Nine rules want a number that starts with +1212555 and one more digit; only the tenth fits
    // 9150. It captures "15" and puts a 1 in front, which gives 115, the name of an account in the
    // trunk's domain.
    str rules;
    for (int i = 0; i < 9; i++)
      rules += str::format("!^\\+1212555%d(...)$!1\\1! ", i);
    rules += "!^9(..).$!1\\1!";
    trunks.set(trunk, col_dial_extension, rules, false, false);
  }
  ~fixture() {
    // Leaves the temporary folder before it is removed.
    if (chdir(old.c_str()) != 0) std::abort();
    std::system(("rm -rf " + path).c_str());
  }
};

// Built on the first call and kept until the program ends. Whatever a benchmark adds is therefore
// seen by the later ones and by its own repeated runs, unless it deletes it again.
fixture& setup() {
  static fixture f;
  return f;
}

// Called in every iteration so that the commands of earlier calls do not pile up.
void drop_commands() {
  srv_queue.clear();
  srv_queue_timeout.clear();
}

// Caller 110 and called 120 are both accounts of domain 42. The policy question and the new call
// carry the same call id and addresses, as two steps of one call.
void BM_new_call(benchmark::State& state) {
  fixture& f = setup();
  dialog_policy_info q;
  q.call_id = str("leg@h#1");
  q.from = str("\"Caller\" <sip:110@d42.example>;tag=77");
  q.to = str("<sip:120@d42.example>");
  q.transport = str("udp:10.0.0.1:5060");
  new_call_info c;
  c.call_id = q.call_id;
  c.from = q.from;
  c.to = q.to;
  c.uri = str("sip:120@d42.example");
  c.transport = q.transport;
  (void)f;
  for (auto _ : state) {
    check_call_authentication(q);
    handle_new_call(c);
    int row = call_find(c.call_id);
    // The row is removed so that the next iteration can use the same call id again and the table
    // keeps its size; 0 means that there is no such call. Deleting is part of the measured time.
    if (row) calls.delete_row(row);
    drop_commands();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_new_call);

// The call enters by the trunk's row rather than from an account, and its number reaches the tenth
// rule only after failing to fit the other nine.
void BM_trunk_call_with_ten_rules(benchmark::State& state) {
  fixture& f = setup();
  new_call_info c;
  c.call_id = str("trunk@h#1");
  c.from = str("<sip:2125550100@carrier.example>");
  c.to = str("<sip:9150@carrier.example>");
  c.uri = str("sip:9150@carrier.example");
  c.trunk = str(f.trunk, 1);
  for (auto _ : state) {
    handle_new_call(c);
    int row = call_find(c.call_id);
    if (row) calls.delete_row(row);
    drop_commands();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_trunk_call_with_ten_rules);

void BM_check_call_limits(benchmark::State& state) {
  fixture& f = setup();
  // Tops the table up with calls of domain 3. They stay in the shared fixture, so a repeated run
  // finds the size reached and adds nothing.
  for (int i = calls.size(); i < 512; i++)
    calls.set(calls.new_row(false), col_domain, str(f.domains_made[3], 1),
              false, false);
  for (auto _ : state)
    benchmark::DoNotOptimize(check_call_limits(f.domains_made[3], 1));
}
BENCHMARK(BM_check_call_limits);

void BM_extension_has_free_line(benchmark::State& state) {
  fixture& f = setup();
  // The account that the fixture gave domain 3's five calls, so the test meets rows that count for
  // it among many that do not.
  int account = f.first_account[3] + 50;
  for (auto _ : state)
    benchmark::DoNotOptimize(extension_has_free_line(account, false));
}
BENCHMARK(BM_extension_has_free_line);

void BM_call_extension(benchmark::State& state) {
  fixture& f = setup();
  int called = f.first_account[9] + 1;
  // The registrations to ring, each with its own contact address and call id; their number is the
  // benchmark's argument.
  std::set<int> regs;
  for (int i = 0; i < state.range(0); i++) {
    int r = registrations.new_row(false);
    registrations.set(
        r, col_contact,
        str(("<sip:121@10.0.0." + std::to_string(i) + ">").c_str()), false,
        false);
    registrations.set(r, col_callid, str(("reg" + std::to_string(i)).c_str()),
                      false, false);
    regs.insert(r);
  }
  // One primary serves all iterations; only the legs that call_extension returns are deleted
  // inside the loop.
  int primary = call_create(str("primary@h#1"), str("<sip:110@d9.example>"),
                            str("<sip:121@d9.example>"), false, str());
  calls.set(primary, col_domain, str(f.domains_made[9], 1), false, false);
  for (auto _ : state) {
    std::set<int> legs = call_extension(regs, primary, str("primary@h#1"),
                                        str("\"Caller\" <sip:110@d9.example>"),
                                        str("<sip:121@d9.example>"), 0, called,
                                        false, str(), str(), true);
    for (int row : legs) calls.delete_row(row);
    drop_commands();
  }
  // The fixture outlives this run, so the primary and the registrations go, or the run with 5
  // would also find those of the run with 1.
  calls.delete_row(primary);
  for (int r : regs) registrations.delete_row(r);
  // Counted per registration, not per call, which makes the runs with 1, 5 and 20 comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_call_extension)->Arg(1)->Arg(5)->Arg(20);

}  // namespace

BENCHMARK_MAIN();
