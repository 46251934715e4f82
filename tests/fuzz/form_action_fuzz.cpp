// libFuzzer target: the form action dispatcher. The first byte gives the
// session's level (0 to 3), whether it has domain 1, and whether the
// request is a GET rather than a POST, and whether its "id" is the
// extension of domain 1; the rest is lines
// "name=value", where a name of one byte is taken from the action and form
// field names below (so that every action is reached) and any other name is
// used as it is. Properties: no crash, nothing outside the working
// directory changes (the start folder holds "work" and "outside" with one
// file, watched as config_apply_fuzz does), every table loads again from
// its row files with the same rows, and a domain administrator's or a
// user's session of domain 1 changes no row of domain 2.
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "config/schema.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "foundation/host_reboot.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "web/embedded_files.h"
#include "web/http_request.h"
#include "web/http_session.h"
#include "webadmin/form_actions.h"

namespace {

const char* const names[] = {
    "save", "adddomain", "savetar", "savepnp", "loadcore", "savemoh",
    "deletemoh", "newmoh", "restart", "restore", "upload", "dump", "quickdump",
    "templates", "editdomainname", "getconfig", "adddialplan", "addtrunk",
    "setrates", "addbutton", "addconf", "searchadrbook", "addadrbook",
    "loadadrbook", "deletetrunk", "editaccount", "addacc", "editdomain",
    "savedial", "savebutton", "editbutton", "addreg", "sendim", "clearlog",
    "clearreg", "welcome", "checksync", "trunkdel", "trunkreg", "adrbookdel",
    "domaindel", "gotodomain", "domainedit", "dialplanedit", "dialplandel",
    "bd", "send_cdr", "midnight_event", "sq", "addaccess", "da", "bc", "msgdel",
    "editmoh", "delete_conf", "sched_conf", "load_conf", "delete_call",
    // Fields the actions read.
    "primary_name", "alias_name", "file", "name", "trunk", "dialplan", "type",
    "account", "account1", "account2", "first_name1", "pass_sip1", "pnp", "csv",
    "pass1", "pass2", "reg_registrar", "co_lines", "dpz0", "dpa0", "dpb0",
    "dpc0", "dpd0", "dpz1", "global", "max_accounts", "id", "save.x", "button",
    "mode", "profile", "a0", "b0", "c0", "a1", "moh", "ip", "netmask",
    "pw_pass1", "pw_pass2", "pw_user", "tar", "pnp_uri", "ringtones", "1", "sw",
    "email_welcome.htm", "contact", "im_dest",
    // Fields of the account, address book, trunk, conference and message
    // actions (appended: the seeds' one-byte names keep their meaning).
    "im_msg", "wav_hint", "image_hint", "password_hint", "webpass_hint",
    "pin_hint", "alias_hint", "check_hint", "update_hint", "pass_sip",
    "pass_web", "pin", "email", "first_name", "last_name", "max_regs", "epid",
    "admin", "users:adrbook:id", "extensions:max_regs:", "adrbook", "rates",
    "search", "maxlen", "number", "speed", "first", "last", "cmc", "comment",
    "clear", "room", "start", "end", "date", "record", "temp", "emails", "perm",
    "domain"};
constexpr int name_count = sizeof(names) / sizeof(names[0]);

const char* const watched[] = {".", "outside", "outside/keep"};
struct stat before[3];

bool same(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mode == b.st_mode && a.st_nlink == b.st_nlink &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

int own_account = 0;  // the extension of domain 1

// A domain with two names, an extension, a trunk and a dial plan.
void fill_tables() {
  int d = domains.new_row(false);
  domains.set(d, col_name, str("fuzz.example"), true, false);
  for (const char* n : {"fuzz.example", "alt.example"}) {
    int a = domain_alias.new_row(false);
    domain_alias.set(a, col_domain, str(d, 1), false, false);
    domain_alias.set(a, col_name, str(n), true, false);
  }
  int e = extensions.new_row(true);
  int u = users.new_row(false);
  users.set(u, col_type, t_extensions, false, false);
  users.set(u, col_domain, str(d, 1), false, false);
  users.set(u, col_id, str(e, 1), true, false);
  own_account = u;
  int a = user_alias.new_row(false);
  user_alias.set(a, col_user, str(u, 1), false, false);
  user_alias.set(a, col_domain, str(d, 1), false, false);
  user_alias.set(a, col_name, str("40"), true, false);
  int t = trunks.new_row(false);
  trunks.set(t, col_name, str("T"), false, false);
  trunks.set(t, col_domain, str(d, 1), true, false);
  int p = dial_plan.new_row(false);
  dial_plan.set(p, col_domain, str(d, 1), false, false);
  dial_plan.set(p, col_name, str("P"), true, false);
  int b = button_lists.new_row(false);
  button_lists.set(b, col_domain, str(d, 1), false, false);
  button_lists.set(b, col_name, str("B"), true, false);
  int k = buttons.new_row(false);
  buttons.set(k, col_number, str("1"), false, false);
  buttons.set(k, col_profile, str(b, 1), true, false);
  int e2 = adrbook.new_row(false);
  adrbook.set(e2, col_domain, str(d, 1), false, false);
  adrbook.set(e2, col_number, str("55"), true, false);
}

// Domain 2 with the same kinds of rows as domain 1.
void fill_second_domain() {
  int d = domains.new_row(false);
  domains.set(d, col_name, str("two.example"), true, false);
  int a = domain_alias.new_row(false);
  domain_alias.set(a, col_domain, str(d, 1), false, false);
  domain_alias.set(a, col_name, str("two.example"), true, false);
  int e = extensions.new_row(true);
  int u = users.new_row(false);
  users.set(u, col_type, t_extensions, false, false);
  users.set(u, col_domain, str(d, 1), false, false);
  users.set(u, col_id, str(e, 1), true, false);
  int n = user_alias.new_row(false);
  user_alias.set(n, col_user, str(u, 1), false, false);
  user_alias.set(n, col_domain, str(d, 1), false, false);
  user_alias.set(n, col_name, str("50"), true, false);
  int t = trunks.new_row(false);
  trunks.set(t, col_name, str("T2"), false, false);
  trunks.set(t, col_domain, str(d, 1), true, false);
  int p = dial_plan.new_row(false);
  dial_plan.set(p, col_domain, str(d, 1), false, false);
  dial_plan.set(p, col_name, str("P2"), true, false);
  int r = dial_plan_entry.new_row(false);
  dial_plan_entry.set(r, col_id, str(p, 1), false, false);
  dial_plan_entry.set(r, col_pattern, str("9*"), true, false);
  int b = button_lists.new_row(false);
  button_lists.set(b, col_domain, str(d, 1), false, false);
  button_lists.set(b, col_name, str("B2"), true, false);
  int k = buttons.new_row(false);
  buttons.set(k, col_number, str("2"), false, false);
  buttons.set(k, col_profile, str(b, 1), true, false);
  int entry = adrbook.new_row(false);
  adrbook.set(entry, col_domain, str(d, 1), false, false);
  adrbook.set(entry, col_number, str("66"), true, false);
}

// Every row of domain 2 (its domains row, the rows whose domain column
// names it, their buttons, rules and extensions) as one text.
str second_domain_rows() {
  const str two("2");
  str text;
  auto add = [&](const table& t, int row) {
    row_values values;
    t.get_row(row, values);
    text += str::format("%d:", row);
    for (const auto& [column, value] : values)
      text += column + str("=") + value + str(";");
    text += str("\n");
  };
  add(domains, 2);
  for (table* t : {&domain_alias, &users, &user_alias, &trunks, &dial_plan,
                   &button_lists, &adrbook})
    for (int r : t->select(col_domain, two, table::all, 0, false)) add(*t, r);
  for (int p : dial_plan.select(col_domain, two, table::all, 0, false))
    for (int r :
         dial_plan_entry.select(col_id, str(p, 1), table::all, 0, false))
      add(dial_plan_entry, r);
  for (int p : button_lists.select(col_domain, two, table::all, 0, false))
    for (int r : buttons.select(col_profile, str(p, 1), table::all, 0, false))
      add(buttons, r);
  for (int u : users.select(col_domain, two, table::all, 0, false))
    add(extensions, users.get(u, col_id).to_int());
  return text;
}

int total_rows() {
  return domains.size() + domain_alias.size() + users.size() +
         user_alias.size() + extensions.size() + attendants.size() +
         trunks.size() + dial_plan.size() + dial_plan_entry.size() +
         button_lists.size() + buttons.size() + adrbook.size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mkdir("work", 0700);
  mkdir("outside", 0700);
  const uint8_t keep[] = "keep";
  fuzz_put_file("outside/keep", keep, 4);
  for (int i = 0; i < 3; i++)
    fuzz_check(stat(watched[i], &before[i]) == 0, "the watched entries");
  fuzz_check(chdir("work") == 0, "a working directory");
  mkdir("html", 0700);
  const uint8_t page[] = "<html>page</html>";
  fuzz_put_file("html/reg_index.htm", page, sizeof(page) - 1);
  set_web_directory(str("html/"));
  settings_file_name = str("pbx.xml");
  for (int i = 0; i < setting_count; i++) setting_values[i] = str::null;
  settings_assign_defaults();
  config_tables_setup();
  host_reboot = [] {};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  config_tables_clear();
  fill_tables();
  fill_second_domain();
  str second_before = second_domain_rows();
  std::map<str, str> fields;
  str rest(data + 1, int(size - 1));
  for (int i = 0;; i++) {
    str line = rest.field(i, '\n');
    if (line.empty()) break;
    int eq = line.find(str("="));
    str name = eq < 0 ? line : line.left(eq);
    str value = eq < 0 ? str() : line.substr(eq + 1);
    if (name.length() == 1)
      name = str(names[static_cast<unsigned char>(name[0]) % name_count]);
    fields[name] = value;
  }
  http_session& s = http_sessions[str("fuzzsession0123456789")];
  s.variables.clear();
  s.level = data[0] & 3;
  if (data[0] & 4) s.variables[str("domain")] = str("1");
  if (data[0] & 16) s.variables[str("id")] = str(own_account, 1);
  str sent;
  http_request r;
  r.capture = &sent;
  r.session = http_sessions.find(str("fuzzsession0123456789"));
  r.request_text = str((data[0] & 8) ? "GET /x.htm?a HTTP/1.1\r\n"
                                     : "POST /x.htm HTTP/1.1\r\n");
  r.request_text += str("Host: fuzz.example\r\n\r\n");
  ctrl_run_mutex.lock();
  form_action(r, str(), fields);
  ctrl_run_mutex.unlock();
  if ((s.level == 1 || s.level == 2) && (data[0] & 4))
    fuzz_check(second_domain_rows() == second_before,
               "a session of domain 1 changes no row of domain 2");
  // The system administrator may write files into the table folders
  // (an upload, a restored archive): then the files rightly differ.
  bool files_written = s.level == 0 && (fields.count(str("upload")) ||
                                        fields.count(str("savetar")) ||
                                        fields.count(str("restore")));
  int rows = total_rows();
  config_tables_setup();
  fuzz_check(files_written || total_rows() == rows,
             "every table loads again from its files");
  for (int i = 0; i < 3; i++) {
    struct stat now;
    std::string path = std::string("../") + watched[i];
    fuzz_check(stat(path.c_str(), &now) == 0 && same(now, before[i]),
               "nothing outside the working directory changes");
  }
  return 0;
}
