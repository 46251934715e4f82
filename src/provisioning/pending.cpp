// Stand-ins for phone provisioning until that subsystem is built: no ring
// tone file has been read, so the list is empty; no dialog, presence or
// button state is sent to phones yet.
#include "provisioning/presence.h"
#include "provisioning/ringtones.h"

ringtone_table ringtone_entries;

str substitute_braces(const str& text, const std::map<str, str>&) {
  return text;
}

void notify_dialog_state(int, int) {}
void notify_presence(int, int) {}
void send_dialog_list(int, int) {}
void send_presence_list(int, int) {}
void send_phone_buttons(int) {}
