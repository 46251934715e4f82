// The account list: one row per alias of the session's domain, 25 from the
// position "skip", with each account's live state.
#include <set>

#include "callcontrol/co_lines.h"
#include "callcontrol/registration_queries.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "features/service_flags.h"
#include "foundation/log.h"
#include "services/do_not_disturb.h"
#include "sip/name_addr.h"
#include "web/html_escape.h"
#include "web/http_session.h"
#include "webadmin/display_format.h"
#include "webadmin/domain_index.h"
#include "webadmin/html_blocks.h"
#include "webadmin/list_hooks.h"
#include "webadmin/list_pages.h"

namespace {

void no_mailbox_counts(int, int& fresh, int& heard) { fresh = heard = 0; }

bool is_web_link(const str& www) {
  return www.left(7).equals_nocase("http://") ||
         www.left(8).equals_nocase("https://");
}

// The registrations of the account: "N Regs (links)"; a www address that
// is not http(s) shows as text.
str registration_state(int account) {
  std::set<int> regs = user_registrations(account, str());
  if (regs.empty()) return str();
  str out = str::format("%d Regs", static_cast<int>(regs.size()));
  str links;
  int number = 0;
  for (int r : regs) {
    ++number;
    str www = registrations.get(r, col_www);
    if (www.empty()) continue;
    if (!links.empty()) links += ' ';
    if (is_web_link(www)) {
      str target = attribute_escape(www);
      links += str::format("<a href=\"%s\" target=\"_blank\">%d</a>", &target,
                           number);
    } else {
      links += html_escape(www);
    }
  }
  if (!links.empty()) out += str(" (") + links + str(")");
  return out;
}

str extension_state(int account) {
  str s = registration_state(account);
  int fresh = 0, heard = 0;
  account_list_hooks.mailbox_counts(account, fresh, heard);
  if (fresh + heard > 0) {
    if (!s.empty()) s += ", ";
    s += str::format("%d/%d Msg", fresh, heard);
  }
  if (account_is_dnd(account, 0)) s += " <img src=\"img/dnd.gif\">";
  return s;
}

str user_part(const str& address) {
  return html_escape(name_addr(address).get_uri().user());
}

str co_line_state(int line, const str& shown) {
  str call = colines.get(line, col_call);
  if (call.empty()) {
    int seizer = colines.get(line, col_user).to_int();
    if (seizer == 0 || co_line_expire(line)) return str();
    str name = html_escape(user_alias_name(seizer));
    return str::format("[%s]", &name);
  }
  int c = call.to_int();
  if (!calls.row_exists(c)) {
    if (log_enabled(log_general, 2))
      log_write(log_general, 2, str::format("Clearing CO line %s", &shown),
                str::null);
    return str();
  }
  str from = user_part(calls.get(c, col_from));
  str to = user_part(calls.get(c, col_to));
  return str::format("%s %s", &from, &to);
}

struct account_cells {
  str name;   // M, not escaped
  str state;  // S, already HTML
  bool admin = false;
};

account_cells describe(int account, const str& type, const str& shown) {
  account_cells c;
  int id = users.get(account, col_id).to_int();
  if (type == t_extensions) {
    c.admin = extensions.get(id, col_admin) == "true";
    str first = extensions.get(id, col_first_name);
    str last = extensions.get(id, col_display_name);
    c.name = first;
    if (!first.empty() && !last.empty()) c.name += ' ';
    c.name += last;
    c.state = extension_state(account);
  } else if (type == t_srvflags) {
    c.name = srvflags.get(id, col_display);
    c.state = str(service_flag_state(account) == "true" ? "Set" : "Clear");
  } else if (type == t_hoots || type == t_hunts || type == t_ivrnodes ||
             type == t_attendants || type == t_acds) {
    c.name = config_table_by_name(type).get(id, col_display);
  } else if (type == t_conferences) {
    c.name = conferences.get(id, col_name);
  } else if (type == t_colines) {
    c.name = trunks.get(colines.get(id, col_trunk).to_int(), col_name);
    c.state = co_line_state(id, shown);
  }
  return c;
}

str account_row(int alias, int account, const str& edit, const str& label,
                const str& page, bool may_delete, const str& type) {
  str name = user_alias.get(alias, col_name);
  str shown = user_alias.get(alias, col_display);
  account_cells c = describe(account, type, shown);
  str out("<td>");
  out += html_escape(shown);
  str primary = user_alias_name(account);
  if (primary != name)
    out += str(" ") + html_escape(str("<") + primary + str(">"));
  if (c.admin) out += '*';
  out += "</td><td>";
  out += html_escape(label);
  if (!c.name.empty()) out += str(" (") + html_escape(c.name) + str(")");
  out += "</td><td>";
  out += c.state;
  out += "</td>";
  if (edit == "-") return out + str("<td></td><td></td>");
  str e = attribute_escape(edit), p = attribute_escape(page);
  out += str::format(
      "<td align=center><a href=\"%s?id=%d\"><img src=\"$e\"></a></td>", &e,
      account);
  if (may_delete)
    out += str::format(
        "<td align=center><a href=\"%s?delalias=%d\" onclick=\"return "
        "confirm_delete();\"><img src=\"$d\"></a></td>",
        &p, alias);
  return out;
}

}  // namespace

account_list_entries account_list_hooks = {no_mailbox_counts};

str html_account_list(http_session& session, const str& page,
                      const list_word_map& values,
                      const list_word_map& labels) {
  int d = session.variable_int(str("domain"));
  auto it = domain_account_index.find(d);
  if (it == domain_account_index.end()) return str();
  const std::vector<int>& list = it->second;
  const int n = static_cast<int>(list.size());
  int s = account_list_start(session);
  bool may_delete = session.level == level_system_admin ||
                    get_setting(setting_ac_dom_admin) != "false";
  html_row_map rows;
  for (int i = s; i < n && i - s < account_page_size; ++i) {
    int alias = list[i];
    int account = user_alias.get(alias, col_user).to_int();
    str type = users.get(account, col_type);
    auto edit = values.find(type);
    if (edit == values.end()) {
      if (log_enabled(log_general, 5))
        log_write(log_general, 5, str::format("Unknown account type %s", &type),
                  str::null);
      continue;
    }
    auto label = labels.find(type);
    str l = label == labels.end() ? str() : label->second;
    rows[user_alias.get(alias, col_name)] =
        account_row(alias, account, edit->second, l, page, may_delete, type);
  }
  return html_table_rows(rows, true);
}
