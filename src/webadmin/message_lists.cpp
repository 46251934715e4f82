// An account's voicemail messages, the music-on-hold sources and the IP
// access list as HTML table rows. Row texts are escaped where they enter
// the page; attribute values are quoted.
#include <map>

#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/time_zones.h"
#include "web/dictionary.h"
#include "web/html_escape.h"
#include "web/local_time.h"
#include "webadmin/display_format.h"
#include "webadmin/list_pages.h"

namespace {

str setting_attr(int number) { return attribute_escape(get_setting(number)); }

// The icon sources of one style: empty where the style shows a fixed image.
struct message_icons {
  bool personal = false;
  str del, speaker, fresh, urgent, priv, record;
};

message_icons admin_icons() {
  message_icons i;
  i.del = setting_attr(setting_html_delete_transparent);
  i.speaker = setting_attr(setting_html_speaker_transparent);
  i.fresh = setting_attr(setting_html_new_transparent);
  i.urgent = setting_attr(setting_html_urgent_transparent);
  i.priv = setting_attr(setting_html_private_transparent);
  i.record = setting_attr(setting_html_record_transparent);
  return i;
}

message_icons personal_icons() {
  message_icons i;
  i.personal = true;
  i.urgent = setting_attr(setting_html_urgent_transparent);
  i.priv = setting_attr(setting_html_private_transparent);
  i.record = setting_attr(setting_html_record_transparent);
  return i;
}

// " <IMG src="SRC">", or in the personal style with class multi and ALT.
str mark(const message_icons& icons, const char* alt, const str& src) {
  if (!icons.personal) return str::format(" <IMG src=\"%s\">", &src);
  str a(alt);
  return str::format(" <IMG class=\"multi\" alt=\"%s\" src=\"%s\">", &a, &src);
}

str message_icon_cells(int row, const str& page, const message_icons& icons) {
  str out;
  if (icons.personal) {
    out += str::format(
        " <A href=\"%s?msgdel=%d\" onclick=\"return confirm_delete();\">"
        "<IMG class=\"multi\" alt=\"delete\" src=\"img/pac_del_adr.png\"></A>",
        &page, row);
    out += str::format(
        " <A href=\"message.wav?msg=%d\"><IMG class=\"multi\" alt=\"Play\" "
        "src=\"img/pac_speaker.png\"></A>",
        row);
  } else {
    out += str::format(
        " <A href=\"%s?msgdel=%d\" onclick=\"return confirm_delete();\">"
        "<IMG src=\"%s\"></A>",
        &page, row, &icons.del);
    out += str::format(" <A href=\"message.wav?msg=%d\"><IMG src=\"%s\"></A>",
                       row, &icons.speaker);
  }
  if (messages.get(row, col_new) == "true")
    out += icons.personal ? str(" <IMG class=\"multi\" alt=\"New\" "
                                "src=\"img/pac_new_vm.png\">")
                          : mark(icons, "New", icons.fresh);
  str urgency = messages.get(row, col_urgent);
  if (urgency == "urgent")
    out += mark(icons, "Urgent", icons.urgent);
  else if (urgency == "private")
    out += mark(icons, "Private", icons.priv);
  if (messages.get(row, col_type) == "rec")
    out += mark(icons, "Record", icons.record);
  return out;
}

str message_rows(int account, const str& page, const message_icons& icons) {
  int domain = user_domain(account);
  str zone = account_time_zone(account);
  str self = attribute_escape(page);
  str out;
  bool odd = true;
  for (int r :
       messages.select(col_user, str(account, 1), table::all, 0, false)) {
    str time = html_escape(format_local_time(messages.get(r, col_start), zone));
    str from =
        html_escape(format_address_display(messages.get(r, col_from), domain));
    str duration = html_escape(format_duration(messages.get(r, col_duration)));
    str icon_cells = message_icon_cells(r, self, icons);
    out +=
        odd ? str("<tr class=\"dual_row1\">") : str("<tr class=\"dual_row2\">");
    out += str::format(
        "<TD>%s</TD><TD>%s</TD><TD align=right>%s</TD><TD>%s</TD></tr>\r\n",
        &time, &from, &duration, &icon_cells);
    odd = !odd;
  }
  return out;
}

}  // namespace

str html_message_list(int account, const str& page) {
  return message_rows(account, page, admin_icons());
}

str html_message_list_personal(int account, const str& page) {
  return message_rows(account, page, personal_icons());
}

str html_moh_list(const str& page) {
  html_row_map rows;
  str self = escape_row_marks(attribute_escape(page));
  for (int r : mohs.rows(table::all, 0, false)) {
    str name = mohs.get(r, col_name);
    str shown = escape_row_marks(html_escape(name));
    rows[name] = str::format("<TD><a href=\"%s?editmoh=%d\">%s</a></TD>", &self,
                             r, &shown);
  }
  return html_table_rows(rows, false);
}

str html_access_list(const str& page, const str& language) {
  str del = setting_attr(setting_html_delete_transparent);
  str self = attribute_escape(page);
  std::map<str, str> kinds;
  html_row_map rows;
  for (int r : accesslist.rows(table::all, 0, false)) {
    str adr = accesslist.get(r, col_adr);
    int mask = accesslist.get(r, col_mask).to_int();
    str type = accesslist.get(r, col_type);
    str& kind = kinds[type];
    if (kind.empty()) kind = translate(page, type, language);
    str shown_adr = html_escape(adr), shown_kind = html_escape(kind);
    rows[str::format("%02d", mask) + adr] = str::format(
        "<td>%s/%d</td><td>%s</td><td><a href=\"%s?da=%d\"><img "
        "src=\"%s\"></a></td>",
        &shown_adr, mask, &shown_kind, &self, r, &del);
  }
  str color = setting_attr(setting_html_toggle_color);
  str out;
  bool odd = true;
  for (const auto& row : rows) {
    out +=
        odd ? str::format("<tr bgcolor=\"%s\">%s</tr>\r\n", &color, &row.second)
            : str::format("<tr>%s</tr>\r\n", &row.second);
    odd = !odd;
  }
  return out;
}
