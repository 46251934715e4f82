#include "bus/system_messages.h"

#include "bus/queues.h"

void send_reset() { send_to_srv("<qmx:Reset></qmx:Reset>"); }
