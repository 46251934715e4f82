/*
 * Gives the SIP transport its entries into the bus and the backlog counter.
 */
#include "bus/register_hooks.h"

#include "bus/queues.h"
#include "bus/system_messages.h"
#include "transport/dispatch_hooks.h"

void register_bus() {
  bus_fill_dispatch_hooks(dispatch_hooks);
  dispatch_hooks.application_backlog = ctrl_queue_size;
}
