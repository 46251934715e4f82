// The count of an extension's active calls kept in its active_calls
// setting, and the idle trigger of the automatic callbacks. Part of every
// dialog-state refresh of an account. ctrl_run_mutex held.
#pragma once

// Called when an extension with a stored count above 0 has no leg left;
// set at start-up to the callback check of the services (until then:
// nothing).
extern void (*extension_became_idle)(int account);

// The number of the extension's legs whose call is active: the leg's
// primary (the leg itself when it is one) in an active call state.
int count_active_extension_calls(int account);

// For an extension account: counts its active calls; when that is 0, the
// stored active_calls is not 0 and no leg names the extension at all,
// calls extension_became_idle first; then stores the count. Nothing for
// other accounts.
void refresh_active_calls(int account);
