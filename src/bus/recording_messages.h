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
// file thread calls it once the recording's file was created and its final
// write opened it again (a write that failed on the way still reports what
// reached the disk); a file that could not be created is never reported.
// Called with no lock of the audio code held; takes only ctrl_queue_mutex.
void soap_file_written(const str& file);
