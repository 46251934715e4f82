// Watched extensions, queues, hunt groups and other call handlers.
#include "callcontrol/calls.h"
#include "callcontrol/registration_queries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "provisioning/button_fields.h"
#include "sip/name_addr.h"

namespace {

const str word_pickup("pickup");
const str word_hold("hold");
const str word_in("in");
const str word_out("out");
const str word_invite("invite");
const str kind_ext("ext");
const str kind_queue("queue");
const str kind_group("group");
const str kind_flag("flag");
const str state_ringing("ringing");
const str state_next("next");
const str state_waiting("waiting");
const str state_init("init");
const str word_dnd("dnd");
const str word_logoff("logoff");
const str word_offline("offline");
const str forward_always("always ");
const str forward_busy("busy ");

str user_of(const str& address) { return name_addr(address).get_uri().user(); }

void incoming_party(int call_row, button_fields& f) {
  f.party = user_of(calls.get(call_row, col_from));
  f.direction = word_in;
}

void queue_fields(int account, int domain, button_fields& f) {
  f.kind = kind_queue;
  f.label = user_alias_name(account);
  row_set rows = calls.select2(col_type, c_type_acd, col_ivr_user,
                               str(account, 1), table::all, 0, false);
  for (int row : rows) {
    str s = calls.get(row, col_ivr_state);
    if (s == state_ringing || s == state_next) {
      f.lamp = word_pickup;
      connect_code_fields(domain, row, f);
      incoming_party(row, f);
      return;
    }
  }
  int waiting = 0;
  unsigned first_start = 0;
  for (int row : rows) {
    str s = calls.get(row, col_ivr_state);
    if (s != state_waiting && s != state_init) continue;
    unsigned start = calls.get(row, col_start).field(0, '.').to_unsigned();
    if (!waiting || start < first_start) waiting = row, first_start = start;
  }
  if (waiting) {
    f.lamp = c_park;
    incoming_party(waiting, f);
    return;
  }
  for (int row : rows)
    if (calls.get(row, col_ivr_state) == c_connected) {
      f.lamp = c_on;
      incoming_party(row, f);
      return;
    }
}

void hunt_fields(int account, int domain, button_fields& f) {
  f.kind = kind_group;
  f.label = user_alias_name(account);
  row_set rows = calls.select2(col_type, c_type_hunt, col_ivr_user,
                               str(account, 1), table::all, 0, false);
  int held = 0, other = 0;
  for (int row : rows) {
    if (calls.get(row, col_ivr_state) != c_connected) {
      f.lamp = word_pickup;
      connect_code_fields(domain, row, f);
      incoming_party(row, f);
      return;
    }
    if (calls.get(row, col_state) == c_onhold)
      held = row;
    else
      other = row;
  }
  if (held) {
    f.lamp = word_hold;
    connect_code_fields(domain, held, f);
    incoming_party(held, f);
  } else if (other) {
    f.lamp = c_on;
    incoming_party(other, f);
  }
}

void long_extension_fields(int account, button_fields& f) {
  f.label = user_alias_name(account);
  str status;
  auto add = [&status](const str& word) {
    if (!status.empty()) status += " ";
    status += word;
  };
  if (get_extension_setting(account, col_dnd) == str::t) add(word_dnd);
  if (get_extension_setting(account, col_agent_login) == str::f)
    add(word_logoff);
  if (user_registrations(cfr_target(account), str()).empty()) add(word_offline);
  f.status = status;
  f.messages = get_extension_setting(account, col_vm_indicator).field(0, ' ');
  f.name = extension_full_name(account);
  str cfa = get_extension_setting(account, col_cfa);
  str cfb = get_extension_setting(account, col_cfb);
  if (!cfa.empty())
    f.forward = forward_always + cfa;
  else if (!cfb.empty())
    f.forward = forward_busy + cfb;
}

void extension_fields(int account, int domain, button_fields& f,
                      bool long_form) {
  f.kind = kind_ext;
  str a(account, 1);
  int ringing = 0, held = 0, active = 0, parked = 0;
  for (int leg : calls.select(col_extension, a, table::all, 0, false)) {
    int primary = call_find_primary(leg);
    if (!primary) continue;
    bool own = primary == leg;
    str state = calls.get(primary, col_state);
    if (state == c_alerting)
      (own ? active : ringing) = own ? leg : primary;
    else if (state == c_onhold)
      (own ? held : active) = leg;
    else if (state == c_holding)
      (own ? active : held) = leg;
    else if (state == c_connected)
      active = leg;
  }
  if (!ringing && !held) {
    row_set p =
        calls.select2(col_ivr_user, a, col_state, c_park, table::all, 0, false);
    if (!p.empty()) parked = *p.begin();
  }
  int shown = ringing ? ringing : held ? held : parked;
  if (shown) {
    f.lamp = ringing ? word_pickup : held ? word_hold : c_park;
    connect_code_fields(domain, shown, f);
    call_party_fields(domain, shown, account, f);
  } else if (active) {
    f.lamp = c_on;
    if (get_setting(setting_button_speed_on_busy) == str::t)
      f.action = word_invite, f.number = user_alias_name(account);
  } else if (get_setting(setting_button_speed_on_idle) == str::t) {
    f.action = word_invite;
    f.number = user_alias_name(account);
  }
  if (long_form) long_extension_fields(account, f);
}

}  // namespace

void connect_code_fields(int domain, int call_row, button_fields& f) {
  str code = domains.get(domain, col_code_connect);
  if (code.empty()) {
    if (log_enabled(log_app, 7))
      log_write(log_app, 7, str("No code for connect available"), str::null);
    return;
  }
  f.action = word_invite;
  f.number = code + str(call_row, 1);
}

void call_party_fields(int domain, int call_row, int account,
                       button_fields& f) {
  str from_user = user_of(calls.get(call_row, col_from));
  if (account && find_account(domain, from_user, false) == account) {
    f.party = user_of(calls.get(call_row, col_to));
    f.direction = word_out;
  } else {
    f.party = from_user;
    f.direction = word_in;
  }
}

void line_call_state_fields(int call_row, int primary, int domain,
                            const str& state, button_fields& f) {
  bool own = call_row == primary;
  if (state == c_alerting || state == c_idle) {
    if (calls.get(primary, col_type) == c_type_extcall) {
      f.lamp = c_on;
    } else {
      f.lamp = word_pickup;
      connect_code_fields(domain, call_row, f);
    }
  } else if (state == c_park) {
    f.lamp = c_park;
    connect_code_fields(domain, call_row, f);
  } else if (state == c_onhold) {
    f.lamp = own ? word_hold : c_on;
    if (own) connect_code_fields(domain, call_row, f);
  } else if (state == c_holding) {
    f.lamp = own ? c_on : word_hold;
    if (!own) connect_code_fields(domain, call_row, f);
  } else {
    f.lamp = c_on;
  }
}

void target_state_fields(int account, button_fields& f, bool long_form) {
  if (!account) return;
  str type = users.get(account, col_type);
  int domain = user_domain(account);
  if (type == t_srvflags) {
    f.kind = kind_flag;
    service_flag_fields(account, f);
  } else if (type == t_colines) {
    co_line_target_fields(account, f);
  } else if (type == t_acds) {
    queue_fields(account, domain, f);
  } else if (type == t_hunts) {
    hunt_fields(account, domain, f);
  } else if (type == t_extensions) {
    extension_fields(account, domain, f, long_form);
  } else {
    row_set newest = calls.select(col_ivr_user, str(account, 1), 1, 0, true);
    if (newest.empty()) return;
    int row = *newest.begin();
    int primary = call_find_primary(row);
    if (primary)
      line_call_state_fields(row, primary, domain,
                             calls.get(primary, col_state), f);
  }
}
