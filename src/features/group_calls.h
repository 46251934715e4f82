// The group services' objects for a routed call: hunt groups and paging
// (agent queues: features/acd.h). Each is built from a leg key and writes its
// state back when destroyed. ctrl_run_mutex held.
#pragma once

#include "callcontrol/calls.h"
#include "features/hunt_group.h"
#include "features/paging.h"
#include "foundation/str.h"
