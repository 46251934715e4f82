// Builders of the recording and file messages, both halves.
#include "bus/messages/recording.h"
#include "bus/recording_messages.h"
#include "config/setting_numbers.h"
#include "config/settings.h"

namespace {

// The longest recording in seconds, from the settings.
int recording_duration() {
  // An empty setting falls through to the call limit; a text "0" counts as set and gives 0.
  str limit = get_setting(setting_max_rec_duration);
  if (limit.empty()) limit = get_setting(setting_max_call_duration);
  return limit.to_int();
}

}  // namespace

void send_set_recording(const str& call_id, const str& id, const str& file,
                        bool compress) {
  using m = set_recording_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::id, id)
      .flag(m::compress, compress)
      .put(m::file, file);
  // A stop message has no file, so the duration settings are not read for it.
  if (!file.empty()) w.number(m::duration, recording_duration());
  w.send_to_srv();
}

// Pass the id that was given to send_set_recording, as it tells which recording gets the new path.
void send_change_record_filename(const str& call_id, const str& id,
                                 const str& file) {
  using m = change_record_filename_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id).put(m::id, id).put(m::file, file);
  w.send_to_srv();
}

void send_fax_detection(const str& call_id, bool on) {
  using m = fax_detection_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id).flag(m::fax, on);
  w.send_to_srv();
}

// The checks are made in the core: soap_delete_file drops an empty name or one that path_allowed
// refuses.
void send_delete_file(const str& name) {
  using m = delete_file_message;
  bus_writer<m> w;
  w.put(m::file, name);
  w.send_to_srv();
}

// Runs in the core, so it posts towards the application, unlike the other builders here.
void soap_file_written(const str& file) {
  using m = file_written_message;
  bus_writer<m> w;
  w.put(m::file, file);
  w.send_to_ctrl();
}
