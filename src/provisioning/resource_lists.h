// Resource lists of phones' list subscriptions (dialog and presence event
// lists): the accounts a subscriber's buddies or presence patterns cover,
// the regidx rows that tie them to the subscription. Callers hold
// ctrl_run_mutex.
#pragma once

#include <map>

#include "foundation/str.h"

// Primary alias (bytewise order) to users row.
typedef std::map<str, int> resource_map;

// The extension accounts of the domain, not the subscriber, whose primary
// alias matches one of the blank-separated wildcard patterns of the
// subscriber's extension column (buddies or presence) and whom the
// subscriber may watch.
void list_resources(int domain, int subscriber, resource_map& map,
                    const str& column);

// One regidx row: the covered account, the subscription, the event.
void regidx_add(int resource, int subscription, const str& event);
