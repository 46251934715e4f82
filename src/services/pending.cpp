// Stand-ins until the call services are built: each writes one line
// (category 3, level 9) with its name and the leg, and does nothing else.
#include "foundation/log.h"
#include "services/attendant.h"
#include "services/conference.h"
#include "services/conference_schedules.h"
#include "services/ivr_node.h"
#include "services/mailbox_prefix.h"

namespace {
void pending(const char* name, const str& what) {
  if (!log_enabled(3, 9)) return;
  str n(name);
  log_write(3, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}
}  // namespace

void delete_conference_schedule(int) {}

void attendant::start(int extension, bool check_cell) {
  pending("attendant::start",
          str::format("%s %d %d", &call_id, extension, check_cell ? 1 : 0));
}
void attendant::call_account(const str& dialled) {
  pending("attendant::call_account", str::format("%s %s", &call_id, &dialled));
}
void attendant::transfer_digits(const str& number) {
  pending("attendant::transfer_digits",
          str::format("%s %s", &call_id, &number));
}

conference::conference(const str& k) : key(k) {}
void conference::start() { pending("conference::start", key); }

ivr_node::ivr_node(const str& k) : key(k) {}
void ivr_node::start() { pending("ivr_node::start", key); }

int strip_mailbox_prefix(int domain, const str& number) {
  pending("strip_mailbox_prefix", number);
  return 0;
}
