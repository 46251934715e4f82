// The application side of trunks: the server core's copy of every trunk.
#pragma once

#include "foundation/str.h"

// Sends SetupTrunk for the trunks row: its columns (no account for a
// "gateway"), the domain's names, the DID list (the names of the domain's
// aliases, only those beginning with "+" when the domain has a country code;
// sorted, each once) and the domain's country and area code (one leading
// "0" dropped).
void setup_trunk(int row);

// The names of the domain's domain_alias rows in row order, joined by blanks.
str domain_names_text(int domain);
