// Codec registry: every codec the media engine knows has an id and a name,
// the RTP encoding name and clock rate in lower case joined by "/"
// ("pcmu/8000"). The eight built-in codecs have the ids 1 to 8; names learned
// from remote SDP bodies get the following ids for the life of the process.
//
// All functions run with srv_run_mutex held once the worker threads run (or
// on the one thread of start-up); the registry has no lock of its own. The
// built-in names and the static payload types are in place from the first
// call of any function here, so the functions work before
// codec_registry_init.
#pragma once

#include "foundation/str.h"

// Ids of the built-in codecs. Code compares codec ids with these, never with
// literal numbers.
extern const int codec_dtmf;    // "telephone-event/8000", payload 101
extern const int codec_ulaw;    // "pcmu/8000", payload 0
extern const int codec_alaw;    // "pcma/8000", payload 8
extern const int codec_gsm;     // "gsm/8000", payload 3
extern const int codec_g726;    // "g726-32/8000", payload 2
extern const int codec_linear;  // "l16/8000", no static payload type
extern const int codec_g722;    // "g722/8000", payload 9
extern const int codec_g729;    // "g729/8000", payload 18

// Most names learned beyond the eight built-in ones. A remote party cannot
// grow the registry past it.
constexpr int codec_registry_learned_limit = 1024;

// Start-up: makes sure of the eight names and the static payload types of
// local_codec_maping (0 pcmu, 8 pcma, 3 gsm, 2 g726-32, 9 g722,
// 101 telephone-event, 18 g729), then codec_preference_load. Calling it again
// changes nothing but the preference list.
void codec_registry_init();

// The id of a codec name, registering it when new: lower-cased, a third
// "/"-field (channel count) dropped ("L16/8000/1" is "l16/8000"), "g729a/8000"
// read as "g729/8000". A new name beyond codec_registry_learned_limit gets
// -1 and logs "Codec registry full, ignoring %s" (category 2, level 3) once.
int codec_register(const str& name);

// The registered name of an id; empty for an id never registered.
str codec_name(int codec_id);

// The codec id named by one word of a preference text, -1 when none:
// - a number: the codec of that static payload type (0, 2, 3, 8, 9, 18, 101);
// - else, lower-cased ("g729a" read as "g729"), the first registered name
//   whose part before "/" equals the word: the built-in names first, then
//   learned names in bytewise order (so "pcmu" stays "pcmu/8000" after a
//   remote "pcmu/16000");
// - else the aliases "ulaw", "alaw", "gsm", "g729", "g726" and "g722".
int codec_from_text(const str& word);

// Lookups in the static table of local_codec_maping; -1 when absent.
int codec_to_payload(int codec_id);
int codec_from_payload(int payload_type);

// Number of registered names, the eight built-in ones included.
int codec_registry_size();
