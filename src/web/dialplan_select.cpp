#include "web/dialplan_select.h"

#include "callcontrol/vendor_dial_plans.h"
#include "foundation/files.h"
#include "web/dictionary.h"
#include "web/embedded_files.h"
#include "web/html_escape.h"
#include "web/table_reference.h"

namespace {
const str dialplans_file("dialplans.xml");
}

void load_dialplans() {
  str disk_path = web_directory + dialplans_file;
  str disk = file_exists(disk_path) ? read_file(disk_path, true) : str();
  str builtin;
  auto it = embedded_files.find(dialplans_file);
  if (it != embedded_files.end())
    builtin = str(it->second.bytes, it->second.length);
  load_dialplan_texts(disk, disk_path, builtin, true);
}

str dialplan_select_html(http_session& session, const str& reference,
                         const str& label, const str& language) {
  str current = resolve_table_reference(session, reference);
  str column = html_escape(reference.field(1, ':'));
  str html = str::format("<SELECT id=\"%s\" name=\"%s\" class=\"cselectText\">",
                         &column, &column);
  if (!label.empty()) {
    str shown = html_escape(translate(dialplans_file, label, language));
    html += str::format("<OPTION value=\"\">%s</OPTION>\r\n", &shown);
  }
  for (const str& name : dialplan_names()) {
    str value = html_escape(name);
    str shown = html_escape(translate(dialplans_file, name, language));
    str selected = name == current ? str(" selected") : str();
    html += str::format("<OPTION value=\"%s\"%s>%s</OPTION>\r\n", &value,
                        &selected, &shown);
  }
  html += "</SELECT>";
  return html;
}
