// Rates of trunks. Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// The rates of a trunk as CSV text, one line per rate.
str rates_export_csv(int trunk);
