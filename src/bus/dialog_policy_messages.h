// Dialog policy messages: how the caller of an incoming leg is
// authenticated, and the credentials a leg answers challenges with.
//
// GetDialogPolicy goes up once per incoming leg; SetDialogPolicy answers
// it, SetDialogCredentials may follow at any time. Neither command is
// answered. A leg is named by its key: Call-ID, "#" and the leg's tag.
#pragma once

#include "foundation/str.h"

// ---- core builder (any core thread, srv_run_mutex held) --------------------

// GetDialogPolicy: Call-ID, From, To (escaped), Transport ("udp:1.2.3.4:5060",
// "tcp:[::1]:5062") and Trunk (empty when none), both as they are.
void soap_get_dialog_policy(const str& call_id, const str& transport,
                            const str& from, const str& to, const str& trunk);

// ---- application builders (application event thread) -----------------------

// SetDialogPolicy: CallID and Found; when found also Trusted, Realm,
// Username, Password, ChallengeRefresh (escaped, written even when empty)
// and Trunk.
void send_set_dialog_policy(bool found, bool trunk, const str& call_id,
                            const str& trusted, const str& realm,
                            const str& user_name, const str& password,
                            const str& challenge_refresh);
// SetDialogCredentials: CallID, Username, Password, always, escaped.
void send_set_dialog_credentials(const str& call_id, const str& user_name,
                                 const str& password);
