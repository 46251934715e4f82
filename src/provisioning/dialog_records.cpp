/*
 * Turns rows of the calls table into dialog_record values, the form in which busy lamps see calls.
 * account_dialog_records chooses the rows by the account's type; extensions and the remaining
 * types share call_dialog_record, while queues, CO lines and service flags have their own mapping
 * to a lamp. A record with an empty lamp may still enter the list: it yields no XML but counts
 * when the list is compared with the stored lamps. The order of the list matters for that
 * comparison too, as it goes record by record.
 */
#include "provisioning/dialog_records.h"

#include <set>

#include "callcontrol/calls.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "provisioning/feature_calls.h"
#include "sip/name_addr.h"

namespace {

const str word_initiator("initiator");
const str word_recipient("recipient");
const str word_pickup("pickup");
const str word_hold("hold");
const str word_dummy("dummy");
// Added to the call id when one call is listed twice for the same extension.
const str suffix_repeat("-2");

// Cuts the id at the first "#", so "abc#1" and "abc#2" both give "abc".
str call_id_of(int call_row) {
  return calls.get(call_row, col_id).field(0, '#');
}

str uri_text(const str& address) {
  return name_addr(address).get_uri().to_string();
}

void extension_records(dialog_list& list, int account) {
  str a(account, 1);
  // Several legs of the extension can lead to the same primary call; the set keeps it once. It
  // also yields the rows in ascending order, so an unchanged set of calls gives an unchanged list.
  std::set<int> primaries;
  for (int leg : calls.select(col_extension, a, table::all, 0, false)) {
    int primary = call_find_primary(leg);
    if (primary) primaries.insert(primary);
  }
  for (int primary : primaries)
    list.push_back(call_dialog_record(primary, account));
  for (int row : calls.select2(col_ivr_user, a, col_state, c_park, table::all,
                               0, false)) {
    dialog_record r = call_dialog_record(row, account);
    // The call is already listed by the loop before, so its second element needs an id of its own:
    // "abc" becomes "abc-2". A row without a call id is left alone, or the suffix would become the
    // whole id.
    if (primaries.count(row) && !r.call_id.empty())
      r.dialog_id = r.call_id + suffix_repeat;
    list.push_back(r);
  }
}

void queue_records(dialog_list& list, int account) {
  for (int row : calls.select2(col_type, c_type_acd, col_ivr_user,
                               str(account, 1), table::all, 0, false)) {
    dialog_record r;
    r.call = row;
    r.call_id = call_id_of(row);
    r.load_parties(row);
    r.direction = word_recipient;
    // Looks at col_ivr_state, not col_state as the other mappings do; a queue call that is not yet
    // connected there is offered for pickup.
    r.lamp = calls.get(row, col_ivr_state) == c_connected ? c_on : word_pickup;
    list.push_back(r);
  }
}

}  // namespace

void dialog_record::load_parties(int call_row) {
  from = uri_text(calls.get(call_row, col_from));
  to = uri_text(calls.get(call_row, col_to));
}

// An unlit service flag still adds its empty record, whereas a CO line without a call adds
// nothing.
void account_dialog_records(dialog_list& list, int account) {
  str type = users.get(account, col_type);
  if (type == t_srvflags) {
    str state = provisioning_calls.service_flag_state(account);
    list.push_back(service_flag_dialog_record(account, state));
  } else if (type == t_colines) {
    dialog_record r = co_line_dialog_record(account);
    if (r.call) list.push_back(r);
  } else if (type == t_acds) {
    queue_records(list, account);
  } else if (type == t_extensions) {
    extension_records(list, account);
  } else {
    for (int row :
         calls.select(col_ivr_user, str(account, 1), table::all, 0, false))
      list.push_back(call_dialog_record(row, account));
  }
}

dialog_record call_dialog_record(int call_row, int account) {
  dialog_record r;
  r.call = call_row;
  str state = calls.get(call_row, col_state);
  // An idle call, or one without an id below, returns with just the call row set; its empty lamp
  // keeps it out of the XML.
  if (state == c_idle) return r;
  str id = call_id_of(call_row);
  if (id.empty()) return r;
  int extension = calls.get(call_row, col_extension).to_int();
  // The test against 0 keeps a row without an extension from matching an account number of 0.
  bool initiator = extension != 0 && extension == account;
  r.call_id = id;
  r.load_parties(call_row);
  r.direction = initiator ? word_initiator : word_recipient;
  if (state == c_connected) {
    // A connected call reads "recipient" from both sides, whatever was set above.
    r.direction = word_recipient;
    r.lamp = c_on;
  } else if (state == c_alerting) {
    r.lamp = initiator ? c_on : word_pickup;
  } else if (state == c_onhold) {
    // The two hold states mirror each other. For a call whose extension is 12, "onhold" shows
    // "hold" to account 12 and "on" to account 15; "holding" swaps the two.
    r.lamp = initiator ? word_hold : c_on;
  } else if (state == c_holding) {
    r.lamp = initiator ? c_on : word_hold;
  } else if (state == c_park) {
    r.direction = word_recipient;
    r.lamp = c_park;
  } else {
    // A state not named above gives "off", for which no dialog element is written.
    r.direction = word_recipient;
    r.lamp = c_off;
  }
  return r;
}

// The account's id column is the row in colines, and that row names the call leg on the line.
// State and call id come from the leg's primary call, the parties from the leg itself. The
// direction stays empty, so a confirmed element gets no direction attribute and has the From as
// its local side.
dialog_record co_line_dialog_record(int account) {
  dialog_record r;
  int line = users.get(account, col_id).to_int();
  int line_call = colines.get(line, col_call).to_int();
  if (!line || !line_call) return r;
  int primary = call_find_primary(line_call);
  r.call = primary;
  if (!primary) return r;
  str state = calls.get(primary, col_state);
  if (state == c_idle) return r;
  r.call_id = call_id_of(primary);
  r.load_parties(line_call);
  // Plays the part that initiator has in call_dialog_record: it decides which side of a held call
  // the line is on.
  bool own = line_call == primary;
  if (state == c_alerting)
    r.lamp =
        calls.get(primary, col_type) == c_type_extcall ? c_on : word_pickup;
  else if (state == c_park)
    r.lamp = c_park;
  else if (state == c_onhold)
    r.lamp = own ? word_hold : c_on;
  else if (state == c_holding)
    r.lamp = own ? c_on : word_hold;
  else
    r.lamp = c_on;
  return r;
}

dialog_record service_flag_dialog_record(int account, const str& state) {
  dialog_record r;
  if (state != str::t) return r;
  r.lamp = c_on;
  r.direction = word_recipient;
  // There is no calls row behind a flag, so a fixed word stands in for the call id and call stays
  // 0.
  r.call_id = word_dummy;
  r.from = user_name_addr(account, str());
  r.to = r.from;
  return r;
}
