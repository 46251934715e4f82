// The dialog-state refresh of an account: its dialog-info NOTIFYs when the
// lamps changed, its watching buttons, its count of active calls, its
// queue state and the waiting web pages.
#include "provisioning/dialog_state.h"

#include "callcontrol/registration_queries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "provisioning/active_calls.h"
#include "provisioning/button_states.h"
#include "provisioning/dialog_xml.h"
#include "provisioning/feature_calls.h"
#include "provisioning/presence.h"
#include "provisioning/web_waits.h"

namespace {

const str event_dialog("dialog");
const str type_dialog_info("application/dialog-info+xml");

// The dialog elements are the same for every watcher and are built once; only the version differs
// from one subscription to the next.
void send_documents(int account, const std::set<int>& subscriptions,
                    const dialog_list& list) {
  str text;
  for (const dialog_record& r : list) text += dialog_record_xml(r);
  str entity = user_sip_uri(account, 0);
  for (int sub : subscriptions) {
    // Each registration counts its own documents, so a watcher can tell a newer one from an older
    // one: a stored 4 is raised to 5, saved, and sent as 5.
    int version = registrations.get(sub, col_dv).to_int() + 1;
    registrations.set(sub, col_dv, str(version, 1), false, false);
    voicemail_calls.send_event_to_registrations(
        account, sub, registrations.get(sub, col_event), type_dialog_info,
        dialog_info_document(version, entity, text));
  }
}

}  // namespace

bool lamps_match(const dialog_list& list, int account) {
  row_set rows = lamps.select(col_user, str(account, 1), table::all, 0, false);
  // Equal sizes are checked first because the loop advances the list iterator without testing for
  // its end. No rows and an empty list count as a match, so an account that stays without calls
  // causes no NOTIFY.
  if (rows.size() != list.size()) return false;
  auto r = list.begin();
  for (int row : rows) {
    if (lamps.get(row, col_state) != r->lamp ||
        lamps.get(row, col_from) != r->from ||
        lamps.get(row, col_to) != r->to || !lamps.get(row, col_number).empty())
      return false;
    ++r;
  }
  return true;
}

// Rows are added in list order, the order lamps_match relies on.
void lamps_store(const dialog_list& list, int account) {
  str a(account, 1);
  lamps_clear(account);
  for (const dialog_record& r : list) {
    int row = lamps.new_row(false);
    // If no row can be had, the rest is left out. The stored rows are then fewer than the records,
    // so the same list will not match next time and is sent again.
    if (!row) return;
    lamps.set(row, col_user, a, false, false);
    lamps.set(row, col_state, r.lamp, false, false);
    lamps.set(row, col_from, r.from, false, false);
    lamps.set(row, col_to, r.to, false, false);
    lamps.set(row, col_number, str(), false, false);
  }
}

void lamps_clear(int account) { lamps.delete_rows(col_user, str(account, 1)); }

void notify_dialog_state(int account, int registration) {
  // No account: the buttons whose user is "0" are own-account buttons.
  if (!account) return;
  // With a registration the documents go to that one alone; with 0 they go to the account's
  // registrations for the "dialog" event.
  std::set<int> subscriptions;
  if (registration)
    subscriptions.insert(registration);
  else
    subscriptions = user_registrations(account, event_dialog);
  if (subscriptions.empty()) {
    // Nobody watches, so nothing has been announced; old rows left here could match a later list
    // and hold back its NOTIFY.
    lamps_clear(account);
  } else {
    dialog_list list;
    account_dialog_records(list, account);
    // A given registration gets its document even when no lamp changed. Otherwise an unchanged
    // list sends nothing, although buttons, counts and waits below are still refreshed.
    if (registration || !lamps_match(list, account)) {
      // Stored before sending, so the table already holds the new lamps if a later step leads back
      // here, as the queue update below may.
      lamps_store(list, account);
      send_documents(account, subscriptions, list);
    }
  }
  for (int button :
       buttons.select(col_user, str(account, 1), table::all, 0, false))
    send_button_state(button, registration != 0);
  refresh_active_calls(account);
  if (is_acd_account(account)) provisioning_calls.acd_queue_update(account);
  notify_state_change(account);
  notify_call_state_change();
}
