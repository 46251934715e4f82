// The bus commands of the application that act on call ports: the core's
// handlers of their message elements, set into srv_soap_routes by
// media_set_bus_handlers at start-up. Each takes the raw content of its
// message element from srv_soap_dispatch and runs on the SIP work-queue
// thread under srv_run_mutex. The builders of the same messages are the
// bus's (bus/*_messages.h).
#pragma once

#include "foundation/str.h"

// Sets the handler of every message above in srv_soap_routes. Start-up,
// before the SIP threads run; tests run it too.
void media_set_bus_handlers();

// ---- system ---------------------------------------------------------------

// Reset: empties the core's run-time state for the application's in-process
// restart, in this order: the bindings; every call leg in ascending port
// order (its BYE, CANCEL or final response sent once, then the port freed,
// which reports DialogEND); the port maps; the SIP connections (shut down);
// the bindings again; the conference mixers (deleted); the open
// transactions, remembered requests and failed hosts; the trunks with their
// indexes, the publications and the dialog CSeq counters; the TLS session
// cache. Sends nothing when the core is empty.
void soap_reset();
// The route's form (the message has no children).
void soap_reset_message(const str& content);

// ---- incoming-call state (bus/call_state_messages.h) ----------------------

// SetDialogState, on the port of CallID: none and a code up to 299 logs
// "Not setting dialog state of non-existing call port (call-id=%s)"
// (category 0, level 5), a larger code is dropped silently; a port without
// a route set is freed; otherwise the port (set up again when it is free)
// is taken over by the application, gets the prompt list, the conference
// (ConfDest as a number, 0 when empty), the DTMF, loop and alert flags
// ("true" in any case), the picture when Picture is not empty, then the SIP
// state (which replays the requests held for it) and its media start.
void soap_set_dialog_state(const str& content);

// ---- dialog policy (bus/dialog_policy_messages.h) -------------------------

// SetDialogPolicy: stores Trusted, Realm, Username, Password and the flags
// ChallengeCancel, ChallengeBye, ChallengeOther ("true" in any case; empty
// and false when absent) in the leg's port, marks the policy known, takes
// the leg off its trunk unless Trunk is "true" in any case, and hands the
// requests that waited for the policy back to the leg, oldest first. Found
// and ChallengeRefresh are not read. A key without a port does nothing.
void soap_set_dialog_policy(const str& content);
// SetDialogCredentials: replaces only the port's user name and password
// (empty ones too). A key without a port does nothing.
void soap_set_dialog_credentials(const str& content);

// ---- dialog timers (bus/dialog_timer_messages.h) ---------------------------
void soap_set_dialog_timeout(const str& content);
void soap_clear_dialog_timeout(const str& content);

// ---- media paths (bus/media_path_messages.h) -------------------------------
void soap_set_listener(const str& content);
void soap_play_conference_announcement(const str& content);
void soap_change_rtp_dest(const str& content);
void soap_connect_calls(const str& content);

// ---- outgoing legs (bus/outgoing_dialog_messages.h) ------------------------
void soap_start_dialog(const str& content);
void soap_set_codecs(const str& content);
void soap_set_dialog_cid(const str& content);

// ---- playback (bus/playback_messages.h): a CallID that names no call port
// makes them do nothing, without a log ---------------------------------------

// SetPlayfile: the loop flag ("true" in any case), then the list (an equal
// list goes on playing, an empty one stops), then the speed when Speed is
// not empty.
void soap_set_playfile(const str& content);
// SetPlaybackSpeed: the port's speed factor; 1 when Speed is absent, 0 when
// it is empty or not a number.
void soap_set_playback_speed(const str& content);
// SetMohFile: MOHFile (when present) as the music source; MOHVolume (when
// present) as the current gain, else 0 when MOHFile was present and empty;
// then MOHDelta and MOHDestination when present. Numbers that do not read
// as numbers are 0.
void soap_set_moh_file(const str& content);

// ---- recording and files (bus/recording_messages.h) ------------------------

// The ring tone name that phones answer by themselves (the intercom tone of
// the ring tone list); a SIP recording leg's INVITE carries it as its
// Alert-Info. Start-up points it at provisioning's value before the threads
// run; the default gives no name (no Alert-Info).
using text_source = str (*)();
extern text_source recording_alert_info;

// A RecordFile or Name holding a ".." segment or a NUL byte is refused with
// "Refusing file name %s" (category 2, level 3) and nothing is done;
// absolute paths are allowed.

// Starts or stops one recording of the leg: a "sip:" or "sips:" RecordFile
// places a new leg (key from make_call_id) that listens to this one and
// ends with it; a file path has its folders created (0700) and goes to the
// port's recording of that ID (empty: that recording stops), with Duration
// (600 when absent).
void soap_set_recording(const str& content);
// The recording of that ID moves to the new path (nothing without one).
void soap_change_record_filename(const str& content);
// Fax tone detection on only for a Fax of exactly "true".
void soap_fax_detection(const str& content);
// Has the audio file thread remove the file (an empty Name: nothing).
void soap_delete_file(const str& content);
