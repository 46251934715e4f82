// The application's half of the password and presence messages: the
// publisher's credentials for the core (RequestPassword), and published
// presence stored with the extension (PublishPresence) and told to its
// watchers. Each handler takes the raw content of its message element and
// runs on the application event thread under ctrl_run_mutex; neither logs.
#pragma once

#include "foundation/str.h"

// Sets both handlers in ctrl_soap_routes. Start-up, before the threads.
void set_presence_handlers();

// RequestPassword: the account named User in the domain of Domain
// (find_domain, "localhost" as fallback; no other domain) answers with its
// name and extension password when it is an extension; anything else
// answers with Index only.
void on_request_password(const str& content);
// PublishPresence for an extension (User in the domain of Domain): a body
// writes Index, Body and Type to ptag, pbody and ptype (the row saved once)
// and notifies the watchers; an empty body clears the three only when ptag
// equals Index, and then notifies. Any other account: nothing.
void on_publish_presence(const str& content);
