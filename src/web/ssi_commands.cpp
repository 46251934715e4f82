// The frame of the command interpreter and the commands that steer
// templates: conditional sections, values, attribute tests, permission.
#include "web/ssi_commands.h"

#include <map>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "foundation/xml.h"
#include "web/embedded_files.h"
#include "web/html_escape.h"
#include "web/http_request.h"
#include "web/session_language.h"
#include "web/table_reference.h"
#include "web/template_expander.h"
#include "web/template_loops.h"

str& ssi_call::variable(const str& name) const {
  return session.variable(name);
}
int ssi_call::variable_int(const str& name) const {
  return session.variable_int(name);
}
const str* ssi_call::find_variable(const str& name) const {
  auto it = session.variables.find(name);
  return it == session.variables.end() ? nullptr : &it->second;
}
str ssi_call::translate(const str& item) const {
  return translate_for_session(request, page, item);
}
void ssi_call::write(const str& out) const { request.output += out; }

namespace {

int include_depth = 0;  // nesting of the command file (ctrl_run_mutex)

bool variable_differs(http_request& request, const str& name,
                      const str& value) {
  auto& vars = request.session->second.variables;
  auto it = vars.find(name);
  return (it == vars.end() ? str() : it->second) != value;
}

// Steps of the conditional sections that run whatever the suppression.
bool always_run(http_request& request, const str& command, const str& a,
                const str& b) {
  if (command == "start_enabled" || command == "end_enabled") {
    if (!evaluate_condition(request, a))
      request.suppress_depth += command == "start_enabled" ? 1 : -1;
    return true;
  }
  if (command == "lang_on" || command == "lang_off") {
    if (!session_language_is(request, a))
      request.suppress_depth += command == "lang_on" ? 1 : -1;
    return true;
  }
  if (!request.has_session()) return false;
  if (command == "if" || command == "fi") {
    if (variable_differs(request, a, b))
      request.suppress_depth += command == "if" ? 1 : -1;
    return true;
  }
  if (command == "ifn" || command == "fin") {
    if (!variable_differs(request, a, b))
      request.suppress_depth += command == "ifn" ? 1 : -1;
    return true;
  }
  return false;
}

int cmd_var(const ssi_call& c) {
  c.write(c.variable(c.word(1)));
  return ssi_done;
}
int cmd_varh(const ssi_call& c) {
  c.write(html_escape(c.variable(c.word(1))));
  return ssi_done;
}
int cmd_varv(const ssi_call& c) {
  c.write(attribute_escape(c.variable(c.word(1))));
  return ssi_done;
}
int cmd_varx(const ssi_call& c) {
  c.write(xml_escape(c.variable(c.word(1))));
  return ssi_done;
}
int cmd_arg(const ssi_call& c) {
  c.write(c.session.arguments[c.word(1)]);
  return ssi_done;
}
int cmd_edit(const ssi_call& c) {
  if (const str* v = c.find_variable(c.word(1))) c.write(*v);
  return ssi_done;
}
int cmd_rvar(const ssi_call& c) {
  int index = setting_index(c.word(1));
  if (index < 0) return ssi_done;
  if (index == setting_log_filename) {
    c.write(get_setting(index));
  } else {
    c.write(attribute_escape(setting_for_page(index)));
  }
  return ssi_done;
}
int cmd_li(const ssi_call& c) {
  c.write(c.translate(c.word(1)));
  return ssi_done;
}
int cmd_file(const ssi_call& c) {
  str name = c.word(1);
  if (include_depth >= ssi_max_include_depth) {
    if (log_enabled(log_web, 1)) {
      int depth = ssi_max_include_depth;
      log_write(log_web, 1,
                str::format("Template %s: included files nested deeper than %d",
                            &c.page, depth),
                str::null);
    }
    return ssi_done;
  }
  str content = web_file(name);
  ++include_depth;
  expand_template(c.request, content, name);
  --include_depth;
  return ssi_done;
}
int attribute(bool keep) {
  return keep ? ssi_bare_attribute : ssi_drop_attribute;
}
int cmd_check(const ssi_call& c) {
  const str* v = c.find_variable(c.word(1));
  return attribute(v && *v == c.word(2));
}
int cmd_checkn(const ssi_call& c) {
  const str* v = c.find_variable(c.word(1));
  return attribute(!v || *v != c.word(2));
}
int cmd_rsel(const ssi_call& c) {
  int index = setting_index(c.word(1));
  return attribute(index >= 0 && get_setting(index) == c.word(2));
}
int cmd_dbsel(const ssi_call& c) {
  return attribute(resolve_table_reference(c.session, c.word(1)) == c.word(2));
}
int cmd_permission(const ssi_call& c) {
  str who = c.word(1);
  int level = c.session.level;
  bool ok =
      level == level_system_admin ||
      (level == level_domain_admin && (who == "domain" || who == "user")) ||
      (level == level_user && who == "user");
  if (!ok) c.request.status = 403;
  return ssi_done;
}
int cmd_nothing(const ssi_call&) { return ssi_done; }

typedef std::map<str, ssi_handler> ssi_table;

const ssi_table& command_table() {
  static const ssi_table table = [] {
    ssi_table t;
    for (const ssi_entry* family :
         {ssi_frame_commands, ssi_session_commands, ssi_menu_commands,
          ssi_control_commands, ssi_status_commands, ssi_list_commands})
      for (const ssi_entry* e = family; e->name; ++e)
        t[str(e->name)] = e->handler;
    return t;
  }();
  return table;
}

}  // namespace

str setting_for_page(int index) {
  if (index == setting_pw_pass || index == setting_email_pass ||
      index == setting_mysql_password)
    return str();
  str value = get_setting(index);
  if (index != setting_http_cert_file) return value;
  // Only the certificate blocks of the server's file; its key stays out.
  str kept, rest = value;
  const str begin_mark("-----BEGIN "), end_mark("-----END "), dashes("-----");
  for (;;) {
    int begin = rest.find(begin_mark);
    if (begin < 0) break;
    str block = rest.substr(begin);
    int end = block.find(end_mark);
    int close = end < 0 ? -1 : block.substr(end + 9).find(dashes);
    if (close < 0) break;
    int length = end + 9 + close + 5;
    bool key = block.left(end).find(str("PRIVATE KEY")) >= 0;
    kept += rest.left(key ? begin : begin + length);
    rest = block.substr(length);
  }
  kept += rest;
  return kept;
}

const ssi_entry ssi_frame_commands[] = {
    {"var", cmd_var},       {"varh", cmd_varh},
    {"varv", cmd_varv},     {"varx", cmd_varx},
    {"arg", cmd_arg},       {"edit", cmd_edit},
    {"rvar", cmd_rvar},     {"li", cmd_li},
    {"file", cmd_file},     {"check", cmd_check},
    {"sel", cmd_check},     {"ssel", cmd_check},
    {"checkn", cmd_checkn}, {"rsel", cmd_rsel},
    {"dbsel", cmd_dbsel},   {"permission", cmd_permission},
    {"lang", cmd_nothing},  {nullptr, nullptr}};

int run_ssi_command(http_request& request, const str& text, const str& page) {
  str command = text.field(0, ' ');
  if (always_run(request, command, text.field(1, ' '), text.field(2, ' ')))
    return ssi_done;
  if (request.suppress_depth != 0) return ssi_done;
  if (!request.has_session()) {
    if (log_enabled(log_web, 0))
      log_write(log_web, 0, str("Need a session"), str::null);
    return ssi_done;
  }
  const ssi_table& table = command_table();
  auto it = table.find(command);
  if (it == table.end()) {
    if (log_enabled(log_web, 1))
      log_write(log_web, 1, str::format("Unknown SSI command %s", &command),
                str::null);
    return ssi_done;
  }
  ssi_call call{request, request.session->second, text, page};
  return it->second(call);
}

int ssi_command_count() {
  // The four section commands of the frame that run before the lookup.
  return static_cast<int>(command_table().size()) + 8;
}

str ssi_command_name(int i) {
  static const char* const sections[] = {
      "start_enabled", "end_enabled", "lang_on", "lang_off", "if", "fi",
      "ifn",           "fin"};
  if (i < 8) return str(sections[i]);
  auto it = command_table().begin();
  std::advance(it, i - 8);
  return it->first;
}
