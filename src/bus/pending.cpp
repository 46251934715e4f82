// Stand-ins for the bus messages whose builders and handlers are not built
// yet: a handler drops its message, a builder posts nothing. No result that
// a user could take as real is made up.
#include "bus/call_state_messages.h"
#include "bus/dialog_policy_messages.h"
#include "bus/dialog_timer_messages.h"
#include "bus/in_dialog_messages.h"
#include "bus/media_path_messages.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/password_messages.h"
#include "bus/playback_messages.h"
#include "bus/recording_messages.h"
#include "bus/system_messages.h"
#include "bus/trunk_messages.h"
#include "foundation/log.h"

void send_setup_trunk(const str&, const str&, const str&, const str&,
                      const str&, const str&, const str&, const str&,
                      const str&, const str&, const str&, const str&,
                      const str&, const str&, const str&, const str&,
                      const str&, const str&, const str&, const str&,
                      const str&, const str&, const str&, const str&) {}

void soap_setup_trunk(const str&) {}
void soap_delete_trunk(const str&) {}
void soap_reregister_trunk(const str&) {}
