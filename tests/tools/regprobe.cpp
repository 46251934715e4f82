// regprobe --dir D [--extension NAME:PASSWORD]... [--extensions FIRST:COUNT:
//           PASSWORD] [--seconds N] [--no-status] [--log]
//           [--policy-delay MS] [--policy-hold FILE]
//   The REGISTER road in one process: loads the settings (pbx.xml) and the
//   tables of D, adds each extension to the domain "localhost" (created when
//   missing) unless it exists, puts the application's registration handlers
//   into the bus, and runs the SIP network and work-queue threads and the
//   application event thread for N seconds (default: until killed). Every
//   200 ms it rewrites D/status.txt: "bindings N" (the core's), then one
//   line per registrations row: "row CALLID EVENT CONTACT SECONDS-LEFT"
//   (SECONDS-LEFT "-" for a permanent row). --extensions adds COUNT
//   numbered extensions from FIRST with one password and --no-status
//   leaves status.txt unwritten (load runs: the walk of every row holds
//   ctrl_run_mutex). --log copies the log to the error stream.
//   --policy-delay makes the application wait MS milliseconds before it
//   answers each GetRegisterPolicy (a slow application half).
//   --policy-hold makes it wait, before each answer, for as long as FILE
//   exists (an application half that serves nothing until FILE is gone).
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bus/dispatch.h"
#include "bus/queues.h"
#include "bus/system_messages.h"
#include "callcontrol/registration_messages.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/settings_file.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "foundation/timeout.h"
#include "foundation/timezone.h"
#include "registrar/bindings.h"
#include "registrar/bus_handlers.h"
#include "registrar/registrar_hooks.h"
#include "transport/dispatch_hooks.h"
#include "transport/sip_network.h"
#include "web/embedded_files.h"

namespace {

str text(const char* t) { return str(t); }

int localhost_domain() {
  int d = find_domain_exact(text("localhost"));
  if (d) return d;
  d = domains.new_row(true);
  domains.set(d, col_name, text("localhost"), true, false);
  int a = domain_alias.new_row(true);
  domain_alias.set(a, col_domain, str(d, 1), false, false);
  domain_alias.set(a, col_name, text("localhost"), true, false);
  return d;
}

void add_extension(const std::string& name_password) {
  size_t colon = name_password.find(':');
  str name(name_password.substr(0, colon).c_str());
  str password(colon == std::string::npos
                   ? ""
                   : name_password.substr(colon + 1).c_str());
  int d = localhost_domain();
  if (find_account(d, name, false)) return;
  int e = extensions.new_row(true);
  extensions.set(e, col_password, password, true, false);
  int u = users.new_row(true);
  users.set(u, col_type, t_extensions, false, false);
  users.set(u, col_domain, str(d, 1), false, false);
  users.set(u, col_id, str(e, 1), false, false);
  int a = user_alias.new_row(true);
  user_alias.set(a, col_user, str(u, 1), false, false);
  user_alias.set(a, col_domain, str(d, 1), false, false);
  user_alias.set(a, col_name, name, false, false);
  user_alias.set(a, col_display, name, true, false);
  users.set(u, col_alias, str(a, 1), true, false);
}

int policy_delay_ms = 0;
const char* policy_hold = nullptr;
soap_handler answer_policy = nullptr;
constexpr int hold_check_ms = 5;

void delayed_policy(const str& content) {
  while (policy_hold && access(policy_hold, F_OK) == 0)
    poll(nullptr, 0, hold_check_ms);
  if (policy_delay_ms > 0) usleep(policy_delay_ms * 1000);
  answer_policy(content);
}

// Puts delayed_policy in front of the application's GetRegisterPolicy
// handler; false when that handler is not set.
bool delay_policy_answers() {
  for (soap_route& route : ctrl_soap_routes)
    if (strcmp(route.name, "GetRegisterPolicy") == 0 && route.handler) {
      answer_policy = route.handler;
      route.handler = delayed_policy;
      return true;
    }
  return false;
}

void write_status() {
  int bindings = reg_ins_size();
  std::string out = "bindings " + std::to_string(bindings) + "\n";
  ctrl_run_mutex.lock();
  rtimestamp now = rtimestamp::now();
  for (int row : registrations.rows(table::all, 0, false)) {
    str date = registrations.get(row, col_date);
    str call_id = registrations.get(row, col_callid);
    str event = registrations.get(row, col_event);
    str contact = registrations.get(row, col_contact);
    std::string left = date.empty()
                           ? "-"
                           : std::to_string(rtimestamp::seconds_between(
                                 rtimestamp::from_hex(date), now));
    out += std::to_string(row) + " " +
           std::string(call_id.data(), call_id.length()) + " " +
           (event.empty() ? "-" : std::string(event.data(), event.length())) +
           " " + std::string(contact.data(), contact.length()) + " " + left +
           "\n";
  }
  ctrl_run_mutex.unlock();
  FILE* f = fopen("status.tmp", "w");
  if (!f) return;
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
  rename("status.tmp", "status.txt");
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = nullptr;
  int seconds = 0;
  bool show_log = false;
  bool status = true;
  std::vector<std::string> extensions_wanted;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
      dir = argv[++i];
    else if (strcmp(argv[i], "--extension") == 0 && i + 1 < argc)
      extensions_wanted.push_back(argv[++i]);
    else if (strcmp(argv[i], "--extensions") == 0 && i + 1 < argc) {
      int first = 0, count = 0, used = 0;
      if (sscanf(argv[++i], "%d:%d:%n", &first, &count, &used) == 2 && used)
        for (int n = first; n < first + count; ++n)
          extensions_wanted.push_back(std::to_string(n) + ":" +
                                      (argv[i] + used));
    } else if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
      seconds = atoi(argv[++i]);
    else if (strcmp(argv[i], "--no-status") == 0)
      status = false;
    else if (strcmp(argv[i], "--log") == 0)
      show_log = true;
    else if (strcmp(argv[i], "--policy-delay") == 0 && i + 1 < argc)
      policy_delay_ms = atoi(argv[++i]);
    else if (strcmp(argv[i], "--policy-hold") == 0 && i + 1 < argc)
      policy_hold = argv[++i];
  }
  if (!dir || chdir(dir) != 0) {
    fprintf(stderr, "regprobe needs --dir with a readable folder\n");
    return 1;
  }
  load_settings();
  config_tables_setup();
  // Date headers are formatted through the zone table, as in the server.
  embedded_files_register_all();
  timezones_load(web_file(str("timezones.xml")));
  for (const std::string& e : extensions_wanted) add_extension(e);
  if (show_log) {
    log_up = true;
    set_log_level(9);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
  }
  read_network_config(str::null);
  // The core's registrar without call ports.
  bus_fill_dispatch_hooks(dispatch_hooks);
  registrar_fill_dispatch_hooks(dispatch_hooks);
  // Messages waiting for the application count toward overload, as in the
  // server.
  dispatch_hooks.application_backlog = ctrl_queue_size;
  registrar_set_bus_handlers();
  set_registration_handlers();
  if ((policy_delay_ms > 0 || policy_hold) && !delay_policy_answers()) {
    fprintf(stderr, "regprobe: no GetRegisterPolicy handler to delay\n");
    return 1;
  }
  single_thread_mode = false;
  sip_transport_connect();
  std::thread(run_sip_work_queue).detach();
  std::thread(run_pbxsrv_sip).detach();
  std::thread([] { http_thread_queue.serve_forever(ctrl_run_mutex); }).detach();
  for (int i = 0; seconds <= 0 || i < seconds * 5; ++i) {
    usleep(200000);
    if (status) write_status();
    if (show_log) {
      log_mutex.lock();
      while (!log_pending.empty()) {
        const log_entry& e = log_pending.front();
        fprintf(stderr, "%d %.*s\n", e.level, e.text.length(), e.text.data());
        log_pending.pop_front();
      }
      log_mutex.unlock();
    }
  }
  fflush(stdout);
  _exit(0);
}
