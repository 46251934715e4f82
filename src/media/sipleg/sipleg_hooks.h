// What the call legs read of the application half: the ring tone list that
// provisioning loads. Start-up points it at provisioning's table; until
// then it is an empty list (every ring tone is unknown).
#pragma once

#include "sip/ringtone.h"

extern const ringtone_table* leg_ringtones;
