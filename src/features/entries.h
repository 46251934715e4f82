// The feature services' entries in call control's tables: hunt groups,
// paging, agent queues, service flags and star codes by call type; pickup,
// park orbits and wake-up calls.
#pragma once

// Sets the entries of the call types "hunt", "hoot", "acd", "srvflag" and
// "starcode" (callcontrol/service_entries.h) and call_features
// (callcontrol/feature_entries.h). Once at start-up, before the threads run.
void fill_feature_entries();
