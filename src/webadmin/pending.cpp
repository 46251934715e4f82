// Stand-ins until the account index, the button bindings and the start-up
// steps of the administration are built: the list pages and buttons that
// read them do not exist yet.
#include "webadmin/domain_index.h"
#include "webadmin/startup.h"

void rebuild_domain_index(int) {}
void rebuild_domain_indexes() {}
void resolve_button_extensions(int) {}

void wiper_run() {}
void renormalise_domain_numbers(int, bool) {}
void start_trunks() {}
