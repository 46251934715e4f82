#include "callcontrol/call_ending.h"

#include "foundation/constants.h"

bool is_active_call_state(const str& state) {
  return state == c_connected || state == c_holding || state == c_onhold ||
         state == c_park;
}
