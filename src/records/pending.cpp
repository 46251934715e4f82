// Stand-ins until the HTTP and SQL clients are built: nothing is ever queued
// for them, so their threads idle.
#include <poll.h>

#include "records/http_client.h"
#include "records/sql_client.h"

namespace {

[[noreturn]] void idle_forever() {
  for (;;) poll(nullptr, 0, -1);
}

}  // namespace

void run_web_client() { idle_forever(); }
void sql_client_run() { idle_forever(); }
