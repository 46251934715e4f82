#include "web/ringtone_select.h"

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "provisioning/ringtones.h"
#include "web/dictionary.h"
#include "web/html_escape.h"
#include "web/table_reference.h"

namespace {
constexpr int no_setting = 200;  // setting_index of a key no setting has
}

str ringtone_select_html(http_session& session, const str& field,
                         const str& empty_label, const str& language) {
  str section = get_setting(setting_ring_description);
  int n = setting_index(field);
  str current =
      n < no_setting ? get_setting(n) : resolve_table_reference(session, field);
  str id = html_escape(field);
  str html = str::format("<SELECT id=\"%s\" name=\"%s\" class=\"cselectText\">",
                         &id, &id);
  if (!empty_label.empty()) {
    str shown = html_escape(translate(section, empty_label, language));
    html += str::format("<OPTION value=\"\">%s</OPTION>\r\n", &shown);
  }
  for (const auto& tone : ringtone_entries) {
    if (tone.first == call_info_auto_answer) continue;
    str value = html_escape(tone.first);
    str shown = html_escape(translate(section, tone.first, language));
    str selected = tone.first == current ? str(" selected") : str();
    html += str::format("<OPTION value=\"%s\"%s>%s</OPTION>\r\n", &value,
                        &selected, &shown);
  }
  html += "</SELECT>";
  return html;
}
