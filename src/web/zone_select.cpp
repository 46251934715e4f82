#include "web/zone_select.h"

#include <map>

#include "config/settings.h"
#include "foundation/timezone.h"
#include "web/dictionary.h"
#include "web/table_reference.h"

str zone_select_html(http_session& session, const str& name,
                     const str& empty_label, const str& language) {
  int index = setting_index(name);
  str selected = index < setting_count ? get_setting(index)
                                       : resolve_table_reference(session, name);
  str out = str::format("<SELECT id=\"%s\" name=\"%s\" class=\"cselectText\">",
                        &name, &name);
  if (!empty_label.empty()) {
    str label = translate(zone_dictionary, empty_label, language);
    out += str::format("<OPTION value=\"\">%s</OPTION>\r\n", &label);
  }
  std::multimap<int, const str*> ordered;
  for (const auto& [zone_name, z] : zone_map)
    ordered.emplace(z.order, &zone_name);
  for (const auto& [order, zone_name] : ordered) {
    str label = translate(zone_dictionary, *zone_name, language);
    out += str::format("<OPTION value=\"%s\"%S>%s</OPTION>\r\n", zone_name,
                       selected == *zone_name ? " selected" : "", &label);
  }
  out += "</SELECT>";
  return out;
}
