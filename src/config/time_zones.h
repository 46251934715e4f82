// The time zone that applies to the system, a domain and an account: zone
// names of the system's zone table. Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// The setting timezone.
str default_time_zone();
// The domain's tz, else default_time_zone.
str domain_time_zone(int domain);
// The tz of the account's extension, else domain_time_zone of its domain.
str account_time_zone(int account);
