// The calls of an account as busy lamps see them: one dialog_record per
// call, in the order the dialog-info document lists them. Reads tables
// only; callers hold ctrl_run_mutex.
#pragma once

#include <vector>

#include "foundation/str.h"

struct dialog_record {
  int call = 0;   // calls row (0: none)
  str lamp;       // "on", "off", "hold", "park", "pickup" or empty
  str direction;  // "initiator", "recipient" or empty
  str call_id;    // the call's id up to "#", or "dummy"
  str dialog_id;  // the element's id when not the call id ("-2" repeats)
  str from, to;   // URI texts of the call's parties (or name-addr texts)

  // from and to set to the URIs of the calls row's from and to columns.
  void load_parties(int call_row);
};

typedef std::vector<dialog_record> dialog_list;

// Appends the records of every call that concerns the account, by its
// type: a service flag's one record, a CO line's call, a queue's calls, an
// extension's primary calls then the calls parked for it (a call parked
// for it twice gets the dialog id "<call id>-2" the second time), any
// other account's calls it handles (ivr_user).
void account_dialog_records(dialog_list& list, int account);

// One calls row seen from the account: initiator when its extension column
// is the account; the lamp by the call state.
dialog_record call_dialog_record(int call_row, int account);

// A CO-line account's record: empty while the line holds no call.
dialog_record co_line_dialog_record(int account);

// A service flag's record: one confirmed dialog "dummy" with the flag's own
// address both sides when the state is "true", else empty.
dialog_record service_flag_dialog_record(int account, const str& state);
