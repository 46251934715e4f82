// The application's builders of the media path commands.
#include "bus/media_path_messages.h"
#include "bus/message_writer.h"
#include "bus/playback_messages.h"
#include "bus/queues.h"

void send_connect_calls(const str& first, const str& second) {
  soap_writer w("ConnectCalls");
  w.text("CallID", first).text("CallID", second);
  send_to_srv(w.finish());
}

void send_change_rtp_dest(const str& call_id, const str& add) {
  soap_writer w("ChangeRTPDest");
  w.text("CallID", call_id).text("Add", add);
  send_to_srv(w.finish());
}

void send_set_listener(const str& call_id, const str& add, const str& sub) {
  soap_writer w("SetListener");
  w.text("CallID", call_id).text_if("Add", add).text_if("Sub", sub);
  send_to_srv(w.finish());
}

void send_play_conference_announcement(const str& call_id,
                                       const str& conference,
                                       const str& files) {
  soap_writer w("PlayConferenceAnnoucement");
  w.text("Conference", conference)
      .text("Name", audio_file_path(call_id, files));
  send_to_srv(w.finish());
}
