// Spoken phrases: digits, phone numbers, key prompts, numbers, decimal
// amounts, clock times and time stamps as prompt lists (audio items joined
// by single blanks, "$a" standing for the call's language directory).
// Plain functions of their arguments; they touch no call and take no lock of
// their own (say_number reads the setting language_audio).
#pragma once

#include "foundation/clock.h"
#include "foundation/str.h"

// True for 0-9, "#", "*", "+", "-" and ".".
bool is_speakable_char(char c);
// True when the text is not empty and every character is speakable.
bool is_speakable(const str& text);

// One file per speakable character, in order; other characters are dropped.
str spell_digits(const str& text);

// An 11-character number starting with "1" as groups of 4, 3 and 4; any
// other number in groups of 3 from the left while more than 4 remain, the
// rest as the last group; a pause ("space10") between groups.
str say_phone_number(const str& number);

// "$a/bi_press_N.wav" for 0 to 9; empty for any other value.
str press_digit_prompt(int digit);
// say_press_key_lang with an empty language.
str say_press_key(const str& key);
// The key prompt of a key ("#" read as "pound", "*" as "star"):
// "$a/bi_press_KEY.wav", or "audio_LANG/bi_press_KEY.wav" with a language.
str say_press_key_lang(const str& key, const str& language);

// A number from -999,999 to 999,999; the tens and units in German order
// when language_audio is "de"; 2000 to 2098 in the two-thousand form. Empty
// above 999,999 and for the most negative int.
str say_number(int n);

// "I.D": the integer part, the dot and the decimal part; each "0" leading a
// decimal part that is not all zeros is spoken before the rest. Without a
// decimal part, say_number of the integer part.
str say_decimal(const str& text);

// "H:M" as a clock time: 24-hour for the language "de", else 12-hour with
// am and pm.
str say_time(const str& text, const str& language);

// say_time of the time field of a zone time text (seconds not spoken).
str say_time_field(const str& zone_time, const str& language);

// A time stamp relative to now in a time zone: today, yesterday, or the
// month and ordinal day (with the year when it is not now's year), then the
// time.
str say_date_time(time_ms stamp, time_ms now, const str& language,
                  const str& zone_name);
