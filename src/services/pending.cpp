// Stand-ins for the parts of the services not built yet.
#include "foundation/log.h"
#include "services/instant_messages.h"

// No page waits for instant messages yet, so a message is not kept.
void deliver_instant_message(int account, const str&) {
  if (log_enabled(log_web, 9))
    log_write(log_web, 9,
              str::format("Stand-in deliver_instant_message: %d", account),
              str::null);
}
