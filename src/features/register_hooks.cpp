#include "features/register_hooks.h"

#include "features/entries.h"

void register_features() { fill_feature_entries(); }
