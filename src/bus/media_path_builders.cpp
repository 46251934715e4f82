// The application's builders of the media path commands.
#include "bus/media_path_messages.h"
#include "bus/messages/media_path.h"
#include "bus/playback_messages.h"

void send_connect_calls(const str& first, const str& second) {
  using m = connect_calls_message;
  bus_writer<m> w;
  w.put(m::call_id, first).put(m::call_id, second);
  w.send_to_srv();
}

void send_change_rtp_dest(const str& call_id, const str& add) {
  using m = change_rtp_dest_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id).put(m::add, add);
  w.send_to_srv();
}

void send_set_listener(const str& call_id, const str& add, const str& sub) {
  using m = set_listener_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id).put(m::add, add).put(m::sub, sub);
  w.send_to_srv();
}

void send_play_conference_announcement(const str& call_id,
                                       const str& conference,
                                       const str& files) {
  using m = play_conference_announcement_message;
  str resolved = audio_file_path(call_id, files);
  bus_writer<m> w;
  w.put(m::conference, conference).put(m::files, resolved);
  w.send_to_srv();
}
