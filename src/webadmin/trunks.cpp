#include "webadmin/trunks.h"

#include <set>

#include "bus/dispatch.h"
#include "bus/messages/trunk.h"
#include "bus/trunk_messages.h"
#include "callcontrol/voicemail_entries.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "webadmin/startup.h"

namespace {

constexpr int mail_width = 72;

str did_list_text(int domain, const str& country) {
  std::set<str> dids;
  for (int a :
       user_alias.select(col_domain, str(domain, 1), table::all, 0, false)) {
    str name = user_alias.get(a, col_name);
    if (country.empty() || name.left(1) == c_telc) dids.insert(name);
  }
  str out;
  for (const str& n : dids) {
    if (!out.empty()) out += ' ';
    out += n;
  }
  return out;
}

void mail_status_change(const str& name, const str& change) {
  str subject = str::format("Status change on trunk %s", &name);
  str body = wrap_paragraphs(
      str::format("Trunk %s. This is a notification email. Do not reply.",
                  &change),
      mail_width);
  voicemail_calls.send_system_email(setting_email_trunk_change, subject, body);
}

}  // namespace

str domain_names_text(int domain) {
  str out;
  for (int row :
       domain_alias.select(col_domain, str(domain, 1), table::all, 0, false)) {
    if (!out.empty()) out += ' ';
    out += domain_alias.get(row, col_name);
  }
  return out;
}

void setup_trunk(int row) {
  auto col = [row](const str& c) { return trunks.get(row, c); };
  int d = col(col_domain).to_int();
  setup_trunk_values v;
  v.name = str(row, 1);
  v.trunk_name = col(col_name);
  v.display_name = col(col_reg_display);
  if (col(col_type) != c_trunk_gateway) v.account = col(col_reg_account);
  v.registrar = col(col_reg_registrar);
  v.username = col(col_reg_user);
  v.password = col(col_reg_pass);
  v.outbound_proxy = col(col_outbound_proxy);
  v.expires = col(col_expires);
  v.keepalive = col(col_reg_keep);
  v.request_timeout = col(col_request_timeout);
  v.rfc_rtp = col(col_rfcrtp);
  v.analog_trunk = col(col_analog);
  v.dtmf = col(col_dtmf);
  v.use_uuid = col(col_use_uuid);
  v.uuid = col(col_uuid);
  v.direction = col(col_dir);
  v.ring180 = col(col_ring180);
  v.proxy_require = col(col_require);
  v.domains = domain_names_text(d);
  v.icid_value = col(col_icid);
  v.country_code = domains.get(d, col_country_code);
  v.did = did_list_text(d, v.country_code);
  v.area_code = domains.get(d, col_area_code);
  if (v.area_code.left(1) == "0") v.area_code = v.area_code.substr(1);
  v.stun = col(col_stun);
  send_setup_trunk(v);
}

void trunk_changed(table& t, int row) {
  if (t.get(row, col_name).empty())
    send_delete_trunk(str(row, 1));
  else
    setup_trunk(row);
}

void start_trunks() {
  ctrl_run_mutex.lock();
  for (int row : trunks.rows(table::all, 0, false)) {
    trunks.set(row, col_status, str(), true, false);
    trunks.set(row, col_minor, str(), true, false);
    setup_trunk(row);
  }
  trunks.set_callback(trunk_changed);
  ctrl_run_mutex.unlock();
}

void on_trunk_status(const str& content) {
  using m = trunk_status_message;
  bus_reader<m> r(content);
  str message = r.text(m::message);
  str minor = r.text(m::minor);
  int row = r.text(m::trunk).to_int();
  if (row <= 0 || !trunks.row_exists(row)) return;
  if (message == trunks.get(row, col_status)) {
    if (minor != trunks.get(row, col_minor))
      trunks.set(row, col_minor, minor, true, false);
    return;
  }
  str name = trunks.get(row, col_name);
  str change = str::format("%s (%d) changed to \"%s\"", &name, row, &message);
  if (!minor.empty()) change += str::format(" (%s)", &minor);
  if (log_enabled(log_trunk, 2))
    log_write(log_trunk, 2, str::format("Trunk status %s", &change), str::null);
  trunks.set(row, col_status, message, false, false);
  trunks.set(row, col_minor, minor, true, false);
  if (trunks.get(row, col_send_email) == "true")
    mail_status_change(name, change);
}

void set_trunk_status_handler() {
  set_ctrl_soap_handler(trunk_status_message::name, on_trunk_status);
}
