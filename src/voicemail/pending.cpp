// Stand-in until the mail spool is built: no e-mail can be sent yet.
#include "voicemail/system_email.h"

void send_system_email(int, const str&, const str&) {}
