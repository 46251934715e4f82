#include "features/service_rules.h"

feature_service_rules service_rules = {
    [](int) { return false; },
    [](int, const str&, int) { return str(); },
    [](const str&) { return false; },
    [] { return str(); },
};
