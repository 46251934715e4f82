// The translation dictionary "dict.txt": words of the pages, mails and phone
// files by section, item and language, with a fixed chain of fallbacks.
//
// Names are interned: sections, items and languages each map a lower-cased
// name (ASCII) to a number given in first-seen order (from 0); loading and
// lookups both add names. The dictionary maps the packed key of the three
// numbers to the translation. Filled at start-up, never cleared (except by
// tests); every caller holds ctrl_run_mutex, since lookups add names.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

extern std::map<str, int> dictionary_sections;
extern std::map<str, int> dictionary_items;
extern std::map<str, int> dictionary_languages;
extern std::map<uint64_t, str> dictionary;

// Bits of each of the three numbers in a dictionary key.
constexpr int dictionary_field_bits = 21;
constexpr uint64_t dictionary_field_mask =
    (uint64_t(1) << dictionary_field_bits) - 1;

// section << 42 | item << 21 | language, the numbers interned (and added
// when new), each kept to 21 bits so that no field overlaps another.
uint64_t dictionary_key(const str& section, const str& item,
                        const str& language);

// Reads "dict.txt" (web_file) and fills the dictionary (dictionary_parse);
// sets the setting languages_web to the header's languages joined by blanks
// and saves the settings file. Once at start-up.
void load_dictionary();

// Adds the records of a dictionary text (tab-separated; first record: two
// ignored cells, then the language codes, empty cells skipped; other
// records: section (empty keeps the previous one), item (empty: record
// ignored), one translation per language, empty ones making no entry).
// Returns the languages joined by single blanks.
str dictionary_parse(const str& text);

// Empties the maps (tests only).
void dictionary_clear();

// The translation by the first key present of: (section, item, language);
// (HS, HI, language) when HI is not empty; ("", item, language); (section,
// item, "en"); ("", item, "en"); (HS, HI, "en") when HI is not empty; where
// HS and HI are fields 0 and 1 of the item split at "#". None: logs
// "Dictionary: Item %s %s %s not found" (category 5, level 5), empty.
str lookup_dictionary(const str& section, const str& item, const str& language);

// lookup_dictionary with an empty language taken as "en".
str translate(const str& section, const str& item, const str& language);

// out becomes wanted when a blank-separated entry of list equals it exactly,
// else the first entry of list (empty for an empty list).
void select_language(const str& list, const str& wanted, str& out);
