// Prompt files and music on hold: the prompt languages found on disk, the
// index of optional prompts, and the music-on-hold source of a domain.
#pragma once

#include <set>

#include "foundation/str.h"

// Paths ("audio_<lang>/<name>.wav") of the indexed prompts that exist with
// content. Entries are only added. Used under ctrl_run_mutex.
extern std::set<str> audio_prompt_index;

// Lists the working directory; every directory "audio_<lang>" (but
// "audio_moh") holding a non-empty "ringback.wav" adds <lang> to the tones
// list, one holding a non-empty "bi_1.wav" adds it to the audio list and has
// its prompts indexed. A non-empty list replaces languages_tones (157) or
// languages_audio (158), stored directly without side effect or saving.
// Run by load_configuration after load_settings.
void detect_prompt_languages();

// Adds "audio_<language>/<name>.wav" to the index when that file has content.
void index_prompt_file(const str& name, const str& language);

// index_prompt_file for each of the 47 optional prompts, in their order.
void index_language_prompts(const str& language);

// Whether the prompt is indexed for the language. A name with "/" is cut to
// the part after it, up to its first "." ("audio_en/aa_bar.wav" gives
// "aa_bar"); a name without "/" is used whole.
bool audio_file_known(const str& name, const str& language);

// The music-on-hold source text of a domain (a domains row number): the
// string column of the domain's mohs row when that row belongs to the domain
// or to all domains, else that of the first mohs row for all domains, else
// "moh.wav".
str moh_file_for(int domain);

// The text stored in the string column of a mohs row: the type alone when it
// is "wavein" or the parameter is empty, else type ":" parameter trimmed of
// white space ("file:moh.wav").
str audio_source_text(const str& type, const str& parameter);
