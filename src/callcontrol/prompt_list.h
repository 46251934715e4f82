// Prompt lists: file names and prompt words separated by single blanks, as
// SetDialogState plays them and a leg's ivr_files queues them.
#pragma once

#include "foundation/str.h"

// Appends item to list after one blank (none before the first item); an
// empty item adds nothing.
void add_prompt(str& list, const str& item);
