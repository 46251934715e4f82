// Codec registry: codec names and their ids.
#pragma once

#include "foundation/str.h"

// Id of the telephone-event codec, always last in a preference list.
extern int codec_dtmf;

// The codec id named by one word of a preference text (a static payload
// number, a registered name before its "/", or an alias such as "ulaw");
// -1 when the word names none.
int codec_from_text(const str& word);
