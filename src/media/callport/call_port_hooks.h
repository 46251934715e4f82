// What the call port table gives the SIP dispatch: start-up fills the call
// port entries of dispatch_hooks with these.
#pragma once

#include "foundation/str.h"

struct dispatch_hook_table;

// Allocates a port under the key (Call-ID "#" tag) and sets it up; -1 when
// the table is full.
int call_port_allocate_key(const str& key);

// Sets the find, allocate and free entries of the table.
void call_port_fill_dispatch_hooks(dispatch_hook_table& table);
