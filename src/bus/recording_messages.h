// Recording and file messages between the application and the core.
#pragma once

#include "foundation/str.h"

// ---- application builders (any application thread; send_to_srv) ---------

// SetRecording: CallID, ID, RecordCompress, RecordFile (a file path, a
// "sip:" or "sips:" URI of a recording server, or empty to stop), and, only
// when the file is not empty, Duration: str::to_int of the setting
// max_rec_duration, or of max_call_duration when max_rec_duration is empty.
void send_set_recording(const str& call_id, const str& id, const str& file,
                        bool compress);
// ChangeRecordFilename: CallID, ID, RecordFile; the running recording of
// that id moves to the new path.
void send_change_record_filename(const str& call_id, const str& id,
                                 const str& file);
// FaxDetection: CallID and Fax "true" or "false".
void send_fax_detection(const str& call_id, bool on);
// DeleteFile: Name, the audio file to delete.
void send_delete_file(const str& name);

// ---- core builder ---------------------------------------------------------

// FileWritten: File, the path of a finished recording (escaped). The audio
// file thread calls it only once the file was opened and its final write
// and close succeeded; a file that failed is logged there and never
// reported. Called with audio_mutex held; takes only ctrl_queue_mutex.
void soap_file_written(const str& file);

// ---- hook set by start-up ------------------------------------------------

// The ring tone name that phones answer by themselves (the intercom tone of
// the ring tone list); a SIP recording leg's INVITE carries it as its
// Alert-Info. Start-up points it at provisioning's value before the threads
// run; the default gives no name (no Alert-Info).
using text_source = str (*)();
extern text_source recording_alert_info;

// ---- core handlers: each takes the raw content of its message element from
// srv_soap_dispatch and runs on the SIP work-queue thread under
// srv_run_mutex. A RecordFile or Name holding a ".." segment or a NUL byte
// is refused with "Refusing file name %s" (category 2, level 3) and nothing
// is done; absolute paths are allowed -------------------------------------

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
