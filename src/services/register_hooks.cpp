#include "services/register_hooks.h"

#include "services/entries.h"

void register_services() { fill_service_entries(); }
