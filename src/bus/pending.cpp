// Stand-ins until the bus queues are built: no server core runs to reach.
#include "bus/system_messages.h"
#include "bus/trunk_messages.h"

void send_reset() {}

void send_setup_trunk(const str&, const str&, const str&, const str&,
                      const str&, const str&, const str&, const str&,
                      const str&, const str&, const str&, const str&,
                      const str&, const str&, const str&, const str&,
                      const str&, const str&, const str&, const str&,
                      const str&, const str&, const str&, const str&) {}
