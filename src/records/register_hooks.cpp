#include "records/register_hooks.h"

#include "records/entries.h"

void register_records() { fill_record_entries(); }
