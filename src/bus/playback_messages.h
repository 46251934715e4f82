// Playback and music-on-hold commands of the application, and the rule that
// turns the prompt prefixes "$a", "$t" and "$m" into directory names.
//
// The builders run on the application event thread under ctrl_run_mutex
// (audio_file_path reads the calls and domains tables) and end with
// send_to_srv; nothing is answered. The core's handlers are media's
// (media/handlers/bus_handlers.h).
#pragma once

#include "foundation/str.h"

// ---- the prompt-path rule (application side) -----------------------------

// The audio language of a calls row (0: no row): call control's rule. Until
// start-up sets it, every call has the row-0 language: the setting
// language_audio, else "en".
using call_language_lookup = str (*)(int row);
extern call_language_lookup audio_call_language;

// The prompt list with its prefixes resolved, words joined by one blank
// (runs of blanks collapse; the list ends at its first empty word). For the
// calls row whose id is call_id (none is allowed): "$a..." becomes
// "audio_" + the call's language (looked up once per list) + the rest;
// "$t..." "audio_" + the tone language (the lang_tones of the call's
// domain, else the setting language_tones, else "en"; looked up per word)
// + the rest; "$m..." "audio_moh" + the rest. "$" alone, "$" with another
// letter and words without "$" are kept. A language that is not 1 to 16
// letters, digits, "-" or "_" is taken as "en", so no list leaves the
// prompt folders. Resolving a resolved list changes nothing.
str audio_file_path(const str& call_id, const str& files);

// ---- application builders ------------------------------------------------

// SetPlayfile: CallID, PlayLoop, PlayFile (the resolved list, escaped,
// written also when empty), and Speed (decimal of speed.to_int()) only when
// the speed text is not empty. Logs "Play %s" (category 2, level 8) when the
// resolved list is not empty.
void send_set_playfile(const str& call_id, const str& files, bool loop,
                       const str& speed);
// SetPlaybackSpeed: CallID and Speed (1 normal, 0 pause, negative backwards,
// 2 or more fast forward).
void send_set_playback_speed(const str& call_id, int speed);
// SetMohFile: CallID, MOHFile, MOHDestination, MOHDelta (never MOHVolume).
// A source "file:NAME" becomes NAME, with "$m/" in front unless NAME starts
// with "$"; other sources ("rtp:PORT", empty) stay; then audio_file_path.
// Gains are in 1/65536 of full level, delta per 8-kHz sample.
void send_set_moh_file(const str& call_id, const str& source, int destination,
                       int delta);
