#include "provisioning/register_hooks.h"

#include "media/handlers/bus_handlers.h"
#include "media/sipleg/sipleg_hooks.h"
#include "provisioning/entries.h"
#include "provisioning/pnp_subscribe.h"
#include "provisioning/ringtones.h"
#include "transport/dispatch_hooks.h"

void register_provisioning() {
  fill_phone_entries();
  provisioning_fill_dispatch_hooks(dispatch_hooks);
  leg_ringtones = &ringtone_entries;
  recording_alert_info = [] { return call_info_auto_answer; };
}
