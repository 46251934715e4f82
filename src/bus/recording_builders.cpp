// Builders of the recording and file messages, both halves.
#include "bus/message_writer.h"
#include "bus/queues.h"
#include "bus/recording_messages.h"
#include "config/setting_numbers.h"
#include "config/settings.h"

namespace {

// The longest recording in seconds, from the settings.
int recording_duration() {
  str limit = get_setting(setting_max_rec_duration);
  if (limit.empty()) limit = get_setting(setting_max_call_duration);
  return limit.to_int();
}

}  // namespace

void send_set_recording(const str& call_id, const str& id, const str& file,
                        bool compress) {
  soap_writer w("SetRecording");
  w.text("CallID", call_id)
      .text("ID", id)
      .flag("RecordCompress", compress)
      .text("RecordFile", file);
  if (!file.empty()) w.raw("Duration", str(recording_duration(), 1));
  send_to_srv(w.finish());
}

void send_change_record_filename(const str& call_id, const str& id,
                                 const str& file) {
  soap_writer w("ChangeRecordFilename");
  w.text("CallID", call_id).text("ID", id).text("RecordFile", file);
  send_to_srv(w.finish());
}

void send_fax_detection(const str& call_id, bool on) {
  soap_writer w("FaxDetection");
  w.text("CallID", call_id).flag("Fax", on);
  send_to_srv(w.finish());
}

void send_delete_file(const str& name) {
  soap_writer w("DeleteFile");
  w.text("Name", name);
  send_to_srv(w.finish());
}

void soap_file_written(const str& file) {
  soap_writer w("FileWritten");
  w.text("File", file);
  send_to_ctrl(w.finish());
}
