// Commands that write single values: branding, version, clock and uptime,
// counters, the recent log, addresses of the session, values of the account.
#include <sys/statvfs.h>
#include <unistd.h>

#include "callcontrol/registration_queries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/time_zones.h"
#include "foundation/date_text.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/object_report.h"
#include "foundation/process_facts.h"
#include "foundation/str_storage.h"
#include "foundation/text_util.h"
#include "foundation/timezone.h"
#include "foundation/xml.h"
#include "records/cdr_record.h"
#include "services/do_not_disturb.h"
#include "transport/pending_packet.h"
#include "transport/receive_path.h"
#include "transport/sip_ports.h"
#include "web/html_escape.h"
#include "web/http_request.h"
#include "web/request_decoding.h"
#include "web/ssi_commands.h"
#include "web/ssi_hooks.h"
#include "web/ssi_status.h"

namespace {

const char program_version[] = "3.5.0.3301 (Linux)";
const char copyright_sign[] = "\xC2\xA9";

int write_setting(const ssi_call& c, int index) {
  c.write(get_setting(index));
  return ssi_done;
}
int cmd_product(const ssi_call& c) {
  return write_setting(c, setting_app_product);
}
int cmd_oem(const ssi_call& c) {
  str which = c.word(1);
  if (which == "copyright") return write_setting(c, setting_app_footer);
  if (which == "login") return write_setting(c, setting_app_login_text);
  if (which == "web") return write_setting(c, setting_app_link);
  if (which == "help") return write_setting(c, setting_app_help);
  return ssi_done;
}
int cmd_version(const ssi_call& c) {
  c.write(str(program_version));
  return ssi_done;
}
int cmd_copyright(const ssi_call& c) {
  c.write(str(copyright_sign));
  return ssi_done;
}
int cmd_copyright2(const ssi_call& c) {
  c.write(str(copyright_sign));
  c.write(str(" 2026"));
  return ssi_done;
}
int cmd_xml_config(const ssi_call& c) {
  c.write(html_escape(export_configuration_for_page()));
  return ssi_done;
}
int cmd_cwd(const ssi_call& c) {
  char buffer[1024];
  if (getcwd(buffer, sizeof buffer)) c.write(str(buffer));
  return ssi_done;
}
int cmd_mac(const ssi_call& c) {
  c.write(system_ips_text());
  return ssi_done;
}
int cmd_fsstat(const ssi_call& c) {
  char buffer[1024];
  struct statvfs fs;
  if (!getcwd(buffer, sizeof buffer) || statvfs(buffer, &fs) != 0)
    return ssi_done;
  c.write(free_space_text(fs.f_bavail, fs.f_blocks));
  return ssi_done;
}
// "date" writes the numeric layout that scripts split; "date display"
// the form a person reads, as the uptime line writes its clock.
int cmd_date(const ssi_call& c) {
  unsigned now = static_cast<unsigned>(now_seconds());
  if (c.word(1) == "display")
    c.write(local_time_display(now));
  else
    c.write(zone_time_text(now, default_time_zone()));
  return ssi_done;
}
int cmd_uptime(const ssi_call& c) {
  int64_t up = rtimestamp::seconds_between(rtimestamp::now(), start_time);
  // The wall-clock moment of the start; before it is set, now less the
  // time up.
  unsigned since = start_wall_time.value != 0
                       ? static_cast<unsigned>(start_wall_time.value / 1000)
                       : static_cast<unsigned>(now_seconds() - up);
  c.write(uptime_text(since, up));
  str memory =
      str::format(" (%u ", static_cast<unsigned>(str_allocated_size() / 1024));
  memory += uint64_to_decimal(allocated_memory);
  memory += "-";
  memory += uint64_to_decimal(freed_memory);
  memory += ") ";
  c.write(memory);
  c.write(ssi_hooks.wav_cache_status());
  str extended = get_setting(setting_extended_status);
  if (extended == "true") {
    str report = object_report();
    c.write(str::format("<br><pre>%s</pre>\r\n", &report));
  } else if (extended == "reg_ins") {
    str list = ssi_hooks.registration_status_list();
    c.write(str::format("<br>%s\r\n", &list));
  } else if (extended == "pending_packets") {
    str list = pending_packets_status_list();
    c.write(str::format("<br>%s\r\n", &list));
  }
  return ssi_done;
}
int cmd_rlog(const ssi_call& c) {
  str zone = default_time_zone();
  str out;
  log_mutex.lock();
  for (const log_entry& e : log_entries) out += log_row_html(e, zone);
  log_mutex.unlock();
  c.write(out);
  return ssi_done;
}
int cmd_callstat(const ssi_call& c) {
  int talked = cdr_answered_count, not_talked = cdr_unanswered_count;
  int records = cdr.size(), all = calls.size();
  int open = calls.select(col_reference, str(), table::all, 0, false).size();
  c.write(str::format("%d/%d (CDR: %d) %d/%d Calls", talked, not_talked,
                      records, open, all));
  return ssi_done;
}
int cmd_emailstat(const ssi_call& c) {
  str l1 = c.translate(c.word(1)), l2 = c.translate(c.word(2));
  int sent = ssi_hooks.email_sent_count();
  int failed = ssi_hooks.email_failed_count();
  c.write(str::format("%s %d %s %d", &l1, sent, &l2, failed));
  if (ssi_hooks.email_last_failed() != 0) c.write(c.translate(c.word(3)));
  return ssi_done;
}
int cmd_packet_stat(const ssi_call& c) {
  int tx = sip_transmit.load(), rx = sip_receive.load();
  c.write(str::format("Tx: %d Rx: %d", tx, rx));
  return ssi_done;
}
int cmd_max_calls(const ssi_call& c) {
  c.write(str(ssi_hooks.trunk_usage_max(c.word(1)), 1));
  return ssi_done;
}
int cmd_max_registrations(const ssi_call& c) {
  c.write(str(ssi_hooks.total_usage_max(), 1));
  return ssi_done;
}
str link_text(const ssi_call& c) {
  str scheme = c.variable(str("scheme")), host = c.variable(str("host"));
  str page = c.word(1);
  if (page.empty()) {
    str file = c.variable(str("filename"));
    return str::format("%s%s%s", &scheme, &host, &file);
  }
  str user = c.variable(str("user")), auth = c.variable(str("auth"));
  str suffix = c.word(2);
  return str::format("%s%s/%s?user=%s&auth=%s%s", &scheme, &host, &page, &user,
                     &auth, &suffix);
}
int cmd_link(const ssi_call& c) {
  c.write(attribute_escape(link_text(c)));
  return ssi_done;
}
int cmd_xml_link(const ssi_call& c) {
  c.write(xml_escape(link_text(c)));
  return ssi_done;
}
int cmd_web_width(const ssi_call& c) {
  c.write(str(get_setting(setting_web_width).to_int() - c.word(1).to_int(), 1));
  return ssi_done;
}
int cmd_domain(const ssi_call& c) {
  int d = c.variable_int(str("domain"));
  if (d > 0) c.write(attribute_escape(domains.get(d, col_name)));
  return ssi_done;
}
int cmd_userphoto(const ssi_call& c) {
  int a = c.variable_int(str("id"));
  if (a <= 0) return ssi_done;
  str picture = get_extension_setting(a, str("picture"));
  if (picture.empty()) return ssi_done;
  const str mark("{x-pre-http}");
  int at = picture.find(mark);
  if (at >= 0)
    picture = picture.left(at) + c.variable(str("host")) +
              picture.substr(at + mark.length());
  picture = attribute_escape(picture);
  c.write(str::format("<img src=\"%s\">", &picture));
  return ssi_done;
}
int cmd_pname(const ssi_call& c) {
  int a = c.variable_int(c.word(1));
  if (a > 0) c.write(backslash_escape(user_alias_list(a)));
  return ssi_done;
}
int cmd_templc(const ssi_call& c) {
  c.write(attribute_escape(ssi_hooks.get_email_template(0, c.word(1))));
  return ssi_done;
}
int cmd_dnd(const ssi_call& c) {
  int a = c.variable_int(str("id"));
  if (a > 0) c.write(account_is_dnd(a, 0) ? c.word(1) : c.word(2));
  return ssi_done;
}
int cmd_num_regs(const ssi_call& c) {
  int a = c.variable_int(str("id"));
  if (a > 0) c.write(str(int(user_registrations(a, str()).size()), 1));
  return ssi_done;
}

}  // namespace

str free_space_text(unsigned long long available, unsigned long long total) {
  if (total == 0) return str();
  return str::format("%d%%", static_cast<int>(available * 100 / total));
}

str local_time_display(unsigned time) {
  int offset = 0, year = 1970, weekday = 0, month = 1, day = 1, hour = 0,
      minute = 0, second = 0;
  zone_local_time(time, default_time_zone(), offset, year, weekday, month, day,
                  hour, minute, second);
  return str::format("%d/%d/%d %02d:%02d:%02d", year, month, day, hour, minute,
                     second);
}

str uptime_text(unsigned since, int64_t seconds_up) {
  if (seconds_up < 0) seconds_up = 0;
  int days = static_cast<int>(seconds_up / 86400);
  int rest = static_cast<int>(seconds_up % 86400);
  str text = local_time_display(since);
  text += str::format(" (uptime: %d days %02d:%02d:%02d)", days, rest / 3600,
                      rest / 60 % 60, rest % 60);
  return text;
}

str log_row_html(const log_entry& e, const str& zone) {
  str when = zone_time_text(static_cast<unsigned>(e.time.value / 1000), zone);
  str w0 = when.field(0, ' '), w1 = when.field(1, ' '), w2 = when.field(2, ' '),
      w3 = when.field(3, ' ');
  str text = html_escape(e.text);
  int level = e.level;
  str row = str::format(
      "<tr><td>[%d]&nbsp;%s/%s/%s&nbsp;%s:</td><td class=\"cinfoText\">%s"
      "</td></tr>\r\n",
      level, &w0, &w1, &w2, &w3, &text);
  if (!e.extra.empty()) {
    str extra = html_escape(e.extra);
    row += str::format(
        "<tr><td colspan=2 class=\"attachmentText\">%s</td></tr>\r\n", &extra);
  }
  return row;
}

str export_configuration_for_page() {
  str rest = export_configuration(), out;
  const str close("</SetSetting>");
  for (const char* key :
       {"pw_pass", "email_pass", "mysql_password", "http_cert_file"}) {
    str head = str("<SetSetting name=\"") + str(key) + str("\">");
    int at = rest.find(head);
    if (at < 0) continue;
    int end = rest.substr(at).find(close);
    if (end < 0) continue;
    rest = rest.left(at) + rest.substr(at + end + close.length());
  }
  return rest;
}

const ssi_entry ssi_status_commands[] = {
    {"product", cmd_product},
    {"oem", cmd_oem},
    {"version", cmd_version},
    {"copyright", cmd_copyright},
    {"copyright2", cmd_copyright2},
    {"xml-config", cmd_xml_config},
    {"cwd", cmd_cwd},
    {"mac", cmd_mac},
    {"fsstat", cmd_fsstat},
    {"date", cmd_date},
    {"uptime", cmd_uptime},
    {"rlog", cmd_rlog},
    {"callstat", cmd_callstat},
    {"emailstat", cmd_emailstat},
    {"packet_stat", cmd_packet_stat},
    {"max_calls", cmd_max_calls},
    {"max_registrations", cmd_max_registrations},
    {"link", cmd_link},
    {"xml-link", cmd_xml_link},
    {"web_width", cmd_web_width},
    {"domain", cmd_domain},
    {"userphoto", cmd_userphoto},
    {"pname", cmd_pname},
    {"templc", cmd_templc},
    {"dnd", cmd_dnd},
    {"num_regs", cmd_num_regs},
    {nullptr, nullptr}};
