// Stand-in until the bus queues are built: no server core runs to reset.
#include "bus/system_messages.h"

void send_reset() {}
