// The trunk list of a domain, a row template over its trunks, and the trunk
// form's variables.
#include "callcontrol/co_lines.h"
#include "config/schema.h"
#include "web/html_escape.h"
#include "web/http_session.h"
#include "webadmin/display_format.h"
#include "webadmin/html_blocks.h"
#include "webadmin/list_pages.h"

namespace {

str trunk_status_text(int row) {
  if (trunks.get(row, col_type) != c_trunk_register) return str();
  str status = trunks.get(row, col_status);
  str minor = trunks.get(row, col_minor);
  if (!minor.empty()) status += str(" (") + minor + str(")");
  return status;
}

// Form variables and their trunks columns, in the order they are written.
struct trunk_field {
  const char* variable;
  const str& column;
};
const trunk_field trunk_fields[] = {
    {"name", col_name},
    {"type", col_type},
    {"dir", col_dir},
    {"reg_global", col_global},
    {"reg_display", col_reg_display},
    {"reg_account", col_reg_account},
    {"icid", col_icid},
    {"reg_registrar", col_reg_registrar},
    {"reg_keep", col_reg_keep},
    {"reg_user", col_reg_user},
    {"require", col_require},
    {"outbound_proxy", col_outbound_proxy},
    {"remote_party", col_remote_party},
    {"dial_extension", col_dial_extension},
    {"prefix", col_prefix},
    {"trusted", col_trusted},
    {"redirect", col_redirect},
    {"rfcrtp", col_rfcrtp},
    {"analog", col_analog},
    {"send_email", col_send_email},
    {"use_uuid", col_use_uuid},
    {"use_epid", col_use_epid},
    {"ring180", col_ring180},
    {"failover", col_failover},
    {"privacy", col_privacy},
    {"glob", col_glob},
    {"request_timeout", col_request_timeout},
    {"codecs", col_codecs},
    {"codec_lock", col_codec_lock},
    {"expires", col_expires},
    {"from_user", col_from_user},
    {"tel", col_tel},
    {"dtmf", col_dtmf},
};

}  // namespace

str html_trunk_rows(const str& domain, const str& row_template) {
  html_row_map rows;
  for (int r : trunks.select(col_domain, domain, table::all, 0, false)) {
    str name = trunks.get(r, col_name);
    rows[name] =
        expand_row_template(row_template, str(r, 1), html_escape(name));
  }
  return html_table_rows(rows, true);
}

str html_trunk_list(int domain, const str& page, const str& edit_page,
                    bool trunks_allowed) {
  html_row_map rows;
  str self = attribute_escape(page), edit = attribute_escape(edit_page);
  for (int r :
       trunks.select(col_domain, str(domain, 1), table::all, 0, false)) {
    str name = trunks.get(r, col_name);
    str shown = html_escape(name);
    str status = html_escape(trunk_status_text(r));
    str out = str::format("<td>%s (%d)</td><td>%s</td>", &shown, r, &status);
    if (trunks_allowed)
      out += str::format(
          "<td align=center><a href=\"%s?trunk=%d\"><img src=\"$e\"></a></td>"
          "<td align=center><a href=\"%s?trunkdel=%d\" onclick=\"return "
          "confirm_delete();\"><img src=\"$d\"></a></td>",
          &edit, r, &self, r);
    else
      out += "<td></td><td></td>";
    out += "<td align=center>";
    if (trunks.get(r, col_type) == c_trunk_register)
      out += str::format("<a href=\"%s?trunkreg=%d\">REGISTER</a>", &self, r);
    out += "</td>";
    rows[name] = out;
  }
  return html_table_rows(rows, true);
}

void load_trunk_form(http_session& session, int trunk) {
  session.variable(str("trunk")) = trunk ? str(trunk, 1) : str();
  // Only a trunk of the session's domain fills the form; the password
  // never goes into a page.
  bool mine = trunk != 0 && trunks.row_exists(trunk) &&
              trunks.get(trunk, col_domain).to_int() ==
                  session.variable_int(str("domain"));
  for (const trunk_field& f : trunk_fields)
    session.variable(str(f.variable)) =
        mine ? trunks.get(trunk, f.column) : str();
  session.variable(str("reg_pass")) = str();
  str lines, permission;
  if (mine) co_lines_of_trunk(trunk, lines, permission);
  session.variable(str("co_lines")) = lines;
  session.variable(str("dialog_permission")) = permission;
}
