// Display texts of addresses, durations and table rows.
#include "webadmin/display_format.h"

#include "callcontrol/global_number.h"
#include "config/name_lookups.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "sip/name_addr.h"

str format_address_display(const str& address, int domain) {
  name_addr a(address);
  const uri& u = a.get_uri();
  int host_domain = find_domain(u.host());
  str styled = format_number(domain, u.user());
  str with_host = styled + str("@") + u.host();
  str display = a.display_name();
  if (display.empty()) {
    // Without a display name, a user=phone address counts as local whatever its host, so the host
    // is left out.
    bool local =
        u.param(str("user")).equals_nocase("phone") || host_domain == domain;
    return local ? styled : with_host;
  }
  // Domain 0 means no domain, and find_domain gives 0 for a host it does not know; without the
  // second test such a host would pass for the domain's own and be dropped.
  str r = host_domain == domain && domain != 0 ? styled : with_host;
  // Avoids showing the same text twice, as in "40 (40)".
  if (display == r) return display;
  return display + str(" (") + r + str(")");
}

str address_local_user(const str& address, int domain) {
  name_addr a(address);
  const uri& u = a.get_uri();
  if (u.param(str("user")).equals_nocase("phone") ||
      find_domain(u.host()) == domain)
    return u.user();
  return str();
}

str format_duration(const str& seconds) {
  if (seconds.empty()) return seconds;
  int s = seconds.to_int();
  // For example, 7325 gives h = 2, then 125 / 60 = 2 minutes and 5 seconds left: "2:02:05".
  int h = s / 3600, m = (s % 3600) / 60, r = s % 60;
  str out = h > 0 ? str::format("%d:", h) : str();
  return out + str::format("%02d:%02d", m, r);
}

void replace_placeholder(str& text, char letter, const str& value) {
  str out;
  // Everything before copied is already in out; the text from copied to pos waits until the next
  // placeholder or the end.
  int pos = 0, copied = 0;
  const int n = text.length();
  bool changed = false;
  // A placeholder takes two characters, so the scan stops one short of the end and a lone "$"
  // there is kept.
  while (pos + 1 < n) {
    if (text[pos] == '$' &&
        text[pos + 1] == static_cast<unsigned char>(letter)) {
      out += text.substr(copied, pos - copied);
      out += value;
      pos += 2;
      copied = pos;
      changed = true;
    } else {
      ++pos;
    }
  }
  if (!changed) return;
  out += text.substr(copied);
  text = out;
}

str html_table_rows(const html_row_map& rows, bool alternate) {
  str edit = get_setting(setting_html_edit_transparent);
  str del = get_setting(setting_html_delete_transparent);
  str copy = get_setting(setting_html_copy_transparent);
  str out;
  // Flips only when alternate is set; otherwise the class test below fails for each row whatever
  // its value.
  bool odd = true;
  for (const auto& row : rows) {
    out += odd && alternate ? str("<tr class=\"dual_row1\">")
                            : str("<tr class=\"dual_row2\">");
    // Works on a copy, since the caller's map is const and keeps its placeholders.
    str cells = row.second;
    // The replacements run one after another, so a "$d" or "$c" inside the edit icon's text is
    // itself replaced by the later calls.
    replace_placeholder(cells, 'e', edit);
    replace_placeholder(cells, 'd', del);
    replace_placeholder(cells, 'c', copy);
    out += cells;
    out += str("</tr>\r\n");
    if (alternate) odd = !odd;
  }
  return out;
}

// Meant for the data part of a row, before the icon placeholders are added; applied to the
// finished cells it would disable those as well.
str escape_row_marks(const str& text) {
  str out;
  for (int i = 0; i < text.length(); ++i) {
    if (text[i] == '$')
      out += str("&#36;");
    else
      out += char(text[i]);
  }
  return out;
}
