/*
 * Fills the phone_notices table with provisioning's functions, so that call control reaches them
 * through pointers; these are plain assignments, and repeating the call changes nothing.
 */
#include "provisioning/entries.h"

#include "callcontrol/phone_entries.h"
#include "provisioning/button_states.h"
#include "provisioning/presence.h"

void fill_phone_entries() {
  phone_notices.notify_dialog_state = notify_dialog_state;
  phone_notices.notify_presence = notify_presence;
  phone_notices.send_dialog_list = send_dialog_list;
  phone_notices.send_presence_list = send_presence_list;
  phone_notices.send_phone_buttons = send_phone_buttons;
  phone_notices.refresh_profile_buttons = refresh_profile_buttons;
}
