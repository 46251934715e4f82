// Watched CO lines (shared or not), park orbits, service flags, mailboxes.
#include "callcontrol/calls.h"
#include "callcontrol/co_lines.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "provisioning/button_fields.h"
#include "provisioning/feature_calls.h"
#include "sip/name_addr.h"

namespace {

const str word_in("in");
const str word_out("out");
const str word_invite("invite");
const str word_seize("seize");
const str word_release("release");
const str kind_line("line");
const str kind_mwi("mwi");

str user_of(const str& address) { return name_addr(address).get_uri().user(); }

int line_of(int account) { return users.get(account, col_id).to_int(); }

}  // namespace

str extension_full_name(int account) {
  str first = get_extension_setting(account, col_first_name);
  str last = get_extension_setting(account, col_display_name);
  if (first.empty()) return last;
  if (last.empty()) return first;
  return first + " " + last;
}

void shared_line_fields(int button, button_fields& f) {
  int target = buttons.get(button, col_user).to_int();
  if (!target || users.get(target, col_type) != t_colines) return;
  int line = line_of(target);
  int line_call = colines.get(line, col_call).to_int();
  str name = user_alias_name(target);
  if (line_call) {
    int primary = call_find_primary(line_call);
    if (primary)
      line_call_state_fields(line_call, primary, user_domain(target),
                             calls.get(primary, col_state), f);
    f.label = name;
    return;
  }
  int profile = buttons.get(button, col_profile).to_int();
  int domain = button_lists.get(profile, col_domain).to_int();
  str holder = colines.get(line, col_user);
  bool free = holder.empty() || holder == "0" || co_line_expire(line);
  if (free) {
    f.number = domains.get(domain, col_code_seize) + name;
    f.action = word_seize;
  } else {
    f.number = domains.get(domain, col_code_unseize) + name;
    f.action = word_release;
    f.lamp = c_on;
  }
}

void co_line_target_fields(int account, button_fields& f) {
  f.kind = kind_line;
  f.label = user_alias_name(account);
  int line_call = colines.get(line_of(account), col_call).to_int();
  int primary = line_call ? call_find_primary(line_call) : 0;
  if (!primary) return;
  line_call_state_fields(line_call, primary, user_domain(account),
                         calls.get(primary, col_state), f);
  if (calls.get(primary, col_type) == c_type_extcall) {
    f.party = user_of(calls.get(line_call, col_to));
    f.direction = word_out;
  } else {
    f.party = user_of(calls.get(line_call, col_from));
    f.direction = word_in;
  }
}

void mwi_target_fields(int account, button_fields& f) {
  f.kind = kind_mwi;
  f.action = word_invite;
  if (!account) {
    f.lamp = c_off;
    return;
  }
  str counts = get_extension_setting(account, col_vm_indicator);
  f.label = counts;
  f.lamp = counts.field(0, '/').to_int() != 0 ? c_on : c_off;
  f.number = domains.get(user_domain(account), col_mb_prefix) +
             user_alias_name(account);
  f.name = extension_full_name(account);
}

void park_orbit_fields(int account, button_fields& f) {
  if (!account) return;
  f.label = user_alias_name(account);
  int domain = user_domain(account);
  int parked = calls.find2(col_ivr_user, str(account, 1), col_state, c_park);
  if (parked) {
    f.lamp = c_park;
    connect_code_fields(domain, parked, f);
    return;
  }
  str code = domains.get(domain, col_code_park);
  if (!code.empty()) {
    f.action = word_invite;
    f.number = code + f.label;
  }
}

void service_flag_fields(int account, button_fields& f) {
  if (!account) return;
  if (provisioning_calls.service_flag_state(account) == str::t) f.lamp = c_on;
  f.number = user_alias_name(account);
  f.action = word_invite;
  f.label = srvflags.get(line_of(account), col_display);
}
