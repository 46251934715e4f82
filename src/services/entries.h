// The call services' entries in call control's table: the attendant
// (extension and attendant calls), calls the system places ("caller"),
// conference rooms and IVR nodes.
#pragma once

// Sets the entries of the call types "attendant", "caller", "conference"
// and "ivrnode" (callcontrol/service_entries.h), the callback check of an
// extension that became idle and the attendant's rules the feature
// services ask (features/service_rules.h). Once at start-up, before the
// threads run.
void fill_service_entries();
