// The core's handlers of the trunk commands (SetupTrunk, DeleteTrunk,
// ReregisterTrunk): each takes the raw content of its message element from
// srv_soap_dispatch and runs on the SIP work-queue thread under
// srv_run_mutex. The builders are the bus's (bus/trunk_messages.h).
#pragma once

#include "foundation/str.h"

// Sets the three handlers in srv_soap_routes (registrar_set_bus_handlers).
void trunk_set_bus_handlers();

// SetupTrunk: creates the trunk of Name or updates its configuration (ids,
// learned connection, public address, digest state and jobs stay), then
// starts its cycle: trunk::start with an account, proxy discovery without.
void soap_setup_trunk(const str& content);
// DeleteTrunk: removes the trunk of Name, its index and CSeq entries and its
// jobs. An unknown name does nothing.
void soap_delete_trunk(const str& content);
// ReregisterTrunk: starts the cycle of the trunk of Name again, as
// SetupTrunk does. An unknown name does nothing.
void soap_reregister_trunk(const str& content);
