// The system's own regular expressions: matching and substitution of
// numbers, user parts and header values, and the ENUM domain of a number.
//
// The engine interprets the pattern afresh on every call; nothing is compiled
// or cached. Its rules differ from common engines and every one of them is
// relied on by dial plans and trunk mappings:
//   "."        one byte (never the start or the end of the subject)
//   "^", "$"   the start, the end of the subject
//   "\c"       the byte c exactly (no class escapes: "\d" is the letter d)
//   "[...]"    one byte of the class ("[^...]" negates; a "]" right after
//              "[" or "[^" is a member; ranges compare as signed bytes)
//   "(...)"    a group, matched once on its own and numbered by a counter
//   "a|b"      alternatives, left to right, the first that matches wins
//   "*" "+" "?" "{n}" "{n,}" "{n,m}"   repetition of the atom before
// A repetition followed by more pattern is lazy, one at the end of a pattern
// or group is greedy; a match that consumes nothing is no match. The
// case-insensitive flag applies to bracket classes only.
//
// The work of one call is bounded (regex_step_limit): a pattern and subject
// that would need more steps give no match and a log line, so a crafted dial
// plan or header cannot hold a thread.
//
// All functions are pure apart from that log line and may run on any thread.
#pragma once

#include <map>

#include "foundation/str.h"

// Values for the escapes of a replacement ("\r" looks up 'r'); filled by the
// dial plan per evaluation.
using regex_variables = std::map<unsigned char, str>;

// Most matching steps one top-level call may take (about 10 ns each): room
// for unanchored quadratic patterns on 700-byte subjects and for two nested
// repetitions on 64-byte ones; crafted cubic cases end as no match.
constexpr long regex_step_limit = 1000000;

// The text of the first match of pattern in text (searching every start
// position from the start of the text to its end), or empty when there is
// none. case_insensitive folds letters inside bracket classes only.
str regex_match(const str& text, const str& pattern, bool case_insensitive);

// regex_substitute_with with an empty variables table.
str regex_substitute(const str& subject, const str& rule);

// Applies a substitution rule "DpatternDreplacementDflags" (D is the rule's
// first byte; runs of D separate like one, so the replacement is never empty;
// "i" anywhere in flags sets the case flag). Without a second delimited word
// the whole rule is the pattern and the result is the matched text.
// Returns the built replacement alone (the subject outside the match is not
// kept): "\1" to "\9" give the groups, any other "\c" the value of c in
// variables or else c itself. Empty when nothing matches.
str regex_substitute_with(const str& subject, const str& rule,
                          const regex_variables& variables);

// regex_substitute_with under a step limit of its own: steps gives the
// matching steps taken (0 when the literal prefix of the pattern does not
// occur; above limit when the limit stopped the search, which then gives no
// match). quiet leaves out the work-limit log line.
str regex_substitute_counted(const str& subject, const str& rule,
                             const regex_variables& variables, long limit,
                             bool quiet, long& steps);

// The ENUM domain of a telephone number: its digits from last to first, each
// followed by ".", then suffix ("+1-770-555-1212", "e164.arpa" gives
// "2.1.2.1.5.5.5.0.7.7.1.e164.arpa"). Blanks, "-", "(", ")" and a leading "+"
// are dropped; a letter makes the result empty.
str enum_domain(const str& number, const str& suffix);
