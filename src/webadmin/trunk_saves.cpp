#include "webadmin/trunk_saves.h"

#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "webadmin/co_line_accounts.h"

namespace {

str hex_group(unsigned value) {
  static const char digits[] = "0123456789abcdef";
  char out[4];
  for (int i = 3; i >= 0; --i) {
    out[i] = digits[value & 0xf];
    value >>= 4;
  }
  return str(out, 4);
}

str argument(std::map<str, str>& arguments, const char* name) {
  auto it = arguments.find(str(name));
  return it == arguments.end() ? str() : it->second;
}

bool valid_trunk_name(const str& name) {
  if (name.empty()) return false;
  for (int i = 0; i < name.length(); i++)
    if (!valid_name_char(name[i])) return false;
  return true;
}

// Columns written as given, then those that take only their first word.
const str* const plain_columns[] = {&col_type,
                                    &col_dir,
                                    &col_reg_display,
                                    &col_require,
                                    &col_remote_party,
                                    &col_dial_extension,
                                    &col_prefix,
                                    &col_trusted,
                                    &col_redirect,
                                    &col_rfcrtp,
                                    &col_analog,
                                    &col_dtmf,
                                    &col_send_email,
                                    &col_use_uuid,
                                    &col_ring180,
                                    &col_failover,
                                    &col_privacy,
                                    &col_glob,
                                    &col_request_timeout,
                                    &col_codecs,
                                    &col_codec_lock,
                                    &col_expires,
                                    &col_from_user,
                                    &col_tel};
const str* const first_word_columns[] = {&col_reg_account, &col_reg_registrar,
                                         &col_reg_keep,    &col_reg_user,
                                         &col_icid,        &col_outbound_proxy};

enum class trunk_form { web, soap };

// Steps shared by both saves; the row written, 0 when refused or none.
int save_trunk(http_session& session, std::map<str, str>& arguments,
               trunk_form form) {
  session.variables.erase(str("dom_exists"));
  session.variables.erase(str("dom_name"));
  str name = trim(argument(arguments, "name"), str::lws);
  if (!valid_trunk_name(name)) {
    session.variable(str("dom_name")) = str::t;
    session.variable(c_name) = name;
    return 0;
  }
  str t = argument(arguments, "trunk");
  str dom = session.variable(c_domain);
  int same = trunks.find2(col_domain, dom, col_name, name);
  if (same != 0 && (t.empty() || same != t.to_int())) {
    session.variable(str("dom_exists")) = str::t;
    session.variable(c_name) = name;
    return 0;
  }
  int row;
  if (t.empty()) {
    row = trunks.new_row(false);
    if (row == 0) return 0;
    arguments[c_trunk] = str(row, 1);
    trunks.set(row, col_uuid, make_urn_uuid(), false, false);
  } else {
    row = t.to_int();
    if (row <= 0) return 0;
    if (form == trunk_form::web) {
      if (!trunks.row_exists(row)) return 0;
      if (trunks.get(row, col_domain) != dom) {
        if (log_enabled(log_web, 1))
          log_write(log_web, 1,
                    str("Did not save trunk because domain is not the same"),
                    str::null);
        return 0;
      }
    }
  }
  auto write = [row](const str& column, const str& value) {
    trunks.set(row, column, value, false, false);
  };
  write(col_name, name);
  write(col_domain, dom);
  for (const str* c : plain_columns) write(*c, argument(arguments, c->c_str()));
  for (const str* c : first_word_columns)
    write(*c, argument(arguments, c->c_str()).field(0, ' '));
  if (form == trunk_form::web) {
    str pass1 = argument(arguments, "pass1");
    if (!pass1.empty() && pass1 == argument(arguments, "pass2"))
      write(col_reg_pass, pass1);
    write(col_global, argument(arguments, "reg_global"));
    write(col_use_epid, argument(arguments, "use_epid"));
  } else {
    write(col_reg_pass, argument(arguments, "reg_pass"));
    write(col_global, argument(arguments, "global"));
  }
  trunks.save_row(row, true);
  create_co_lines(row, argument(arguments, "co_lines"),
                  argument(arguments, "dialog_permission"));
  session.variables.erase(c_name);
  return row;
}

}  // namespace

str make_urn_uuid() {
  unsigned g[8];
  for (unsigned& v : g) v = secret_random32() & 0xffff;
  g[3] = (g[3] & 0x0fff) | 0x4000;
  g[4] = (g[4] & 0x3fff) | 0x8000;
  str out("urn:uuid:");
  out += hex_group(g[0]) + hex_group(g[1]);
  out += str("-") + hex_group(g[2]);
  out += str("-") + hex_group(g[3]);
  out += str("-") + hex_group(g[4]);
  out += str("-") + hex_group(g[5]) + hex_group(g[6]) + hex_group(g[7]);
  return out;
}

void save_trunk_form(http_session& session, std::map<str, str>& arguments) {
  save_trunk(session, arguments, trunk_form::web);
}

int save_trunk_soap(http_session& session, std::map<str, str>& arguments) {
  return save_trunk(session, arguments, trunk_form::soap);
}

bool delete_trunk(int trunk) {
  create_co_lines(trunk, str(), str());
  dial_plan_entry.delete_rows(col_trunk, str(trunk, 1));
  trunks.delete_row(trunk);
  return true;
}
