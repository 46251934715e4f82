// The values of one core event about a call leg, as the application's bus
// handlers read them and hand them to call control. Each lives on the
// handler's stack for one message; an absent child leaves its field empty.
#pragma once

#include "foundation/str.h"

// DialogDTMF: the leg key and one digit character.
struct dtmf_info {
  str call_id;
  str dtmf;
};

// DialogHold: the leg key and the audio direction word of its new media.
struct hold_info {
  str call_id;
  str state;
};

// DialogRefer, or the SOAP API's ReferCall (referred_by empty): the leg key,
// the Refer-To value and the Referred-By value.
struct refer_info {
  str call_id;
  str refer_to;
  str referred_by;
};

// DialogTimoutReport: the leg key, the timer name and its companion text.
struct timeout_info {
  str call_id;
  str timer_name;
  str timer_text;
};
