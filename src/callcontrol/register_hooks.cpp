#include "callcontrol/register_hooks.h"

#include "bus/playback_messages.h"
#include "callcontrol/calls.h"
#include "callcontrol/dialog_event_messages.h"
#include "callcontrol/global_number.h"
#include "callcontrol/incoming_call_messages.h"
#include "callcontrol/presence_messages.h"
#include "callcontrol/registration_messages.h"
#include "callcontrol/system_messages.h"
#include "config/global_number.h"

void register_callcontrol() {
  set_registration_handlers();
  set_incoming_call_handlers();
  set_dialog_event_handlers();
  set_presence_handlers();
  set_system_message_handlers();
  audio_call_language = call_language;
  global_number_formatter = format_global_number;
}
