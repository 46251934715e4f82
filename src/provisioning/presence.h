// Dialog and presence state sent to the subscriptions of phones, and the
// button states of a phone. Callers hold ctrl_run_mutex.
#pragma once

// The dialog-state refresh of the account: its dialog-info NOTIFY to one
// dialog subscription (a registrations row), or (0) to every one when the
// lamps changed; then its watching buttons, active calls, queue state and
// waiting web pages. Nothing for account 0.
void notify_dialog_state(int account, int registration);
// The account's presence NOTIFY (its extension's ptype and pbody, both
// empty for any other account, and sent even then) to one subscription, or
// to every presence subscription of the account when registration is 0.
void notify_presence(int account, int registration);
// The resource-list NOTIFY (dialog or presence) of the account's list to
// one subscription.
void send_dialog_list(int account, int registration);
void send_presence_list(int account, int registration);
// The state lines of every button of the row's account's button profile,
// sent to that phone.
void send_phone_buttons(int registration);
