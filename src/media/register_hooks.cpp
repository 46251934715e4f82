/*
 * Passes the shared SIP dispatch table to the call ports, then installs their bus handlers.
 */
#include "media/register_hooks.h"

#include "media/callport/call_port_hooks.h"
#include "media/handlers/bus_handlers.h"
#include "transport/dispatch_hooks.h"

void register_media() {
  call_port_fill_dispatch_hooks(dispatch_hooks);
  media_set_bus_handlers();
}
