#include "callcontrol/presence_messages.h"

#include "bus/dispatch.h"
#include "bus/messages/registration.h"
#include "bus/password_messages.h"
#include "callcontrol/phone_entries.h"
#include "config/name_lookups.h"
#include "config/schema.h"

namespace {

// The extension account of User in the domain of Domain; 0 when none.
int extension_of(const str& user, const str& domain_name) {
  int domain = find_domain(domain_name);
  if (domain == 0) return 0;
  int account = find_account(domain, user, false);
  return is_extension_account(account) ? account : 0;
}

}  // namespace

void on_request_password(const str& content) {
  using m = request_password_message;
  bus_reader<m> r(content);
  str user = r.text(m::user);
  int account = extension_of(user, r.text(m::domain));
  if (account == 0) {
    send_password(r.text(m::index), str(), str());
    return;
  }
  send_password(r.text(m::index), user,
                get_extension_setting(account, col_password));
}

void on_publish_presence(const str& content) {
  using m = publish_presence_message;
  bus_reader<m> r(content);
  int account = extension_of(r.text(m::user), r.text(m::domain));
  if (account == 0) return;
  int row = users.get(account, col_id).to_int();
  if (!extensions.row_exists(row)) return;
  str index = r.text(m::index);
  str body = r.text(m::body);
  if (body.empty()) {
    if (extensions.get(row, col_ptag) != index) return;
    extensions.set(row, col_ptag, str(), false, false);
    extensions.set(row, col_pbody, str(), false, false);
    extensions.set(row, col_ptype, str(), true, true);
  } else {
    extensions.set(row, col_ptag, index, false, false);
    extensions.set(row, col_pbody, body, false, false);
    extensions.set(row, col_ptype, r.text(m::type), true, true);
  }
  phone_notices.notify_presence(account, 0);
}

void set_presence_handlers() {
  set_ctrl_soap_handler(request_password_message::name, on_request_password);
  set_ctrl_soap_handler(publish_presence_message::name, on_publish_presence);
}
