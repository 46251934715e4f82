// Keeping a trunk's CO lines in step with the trunk form's text: each line
// is a colines row with an account of type "colines" whose primary alias is
// the line's name. ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// Makes the trunk's lines match the list (space-separated words, each a
// name with an optional ":" and type; equal words count once, taken in
// byte order): a line whose name a word gives keeps its row and takes the
// word's type and the subscribe text; a line no word names is deleted with
// its account; every other word with a name becomes a new account in the
// trunk's domain and a new colines row ("Could not create CO line %s",
// category 3, level 4, when the account is refused). An empty list removes
// every line.
void create_co_lines(int trunk, const str& list, const str& subscribe);
