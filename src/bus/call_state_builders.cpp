// Builders of the incoming-call state messages, both halves.
#include "bus/call_state_messages.h"
#include "bus/envelope.h"
#include "bus/message_writer.h"
#include "bus/playback_messages.h"
#include "bus/queues.h"
#include "foundation/log.h"
#include "foundation/xml.h"

namespace {

constexpr int log_event_media = 2;

void optional_child(str& out, const char* name, const str& value) {
  if (!value.empty()) soap_child(out, name, xml_escape(value));
}

}  // namespace

void soap_get_dialog_state(const str& call_id, const str& from, const str& to,
                           const str& uri, const str& trunk,
                           const str& replaces, int codec, const str& identity,
                           const str& registration, bool privacy,
                           const str& transport) {
  str e("<qmx:GetDialogState>");
  soap_child(e, "Call-ID", xml_escape(call_id));
  soap_child(e, "From", xml_escape(from));
  soap_child(e, "To", xml_escape(to));
  soap_child(e, "URI", xml_escape(uri));
  soap_child(e, "Transport", transport);
  soap_child(e, "Codec", str::format("%d", codec));
  optional_child(e, "Trunk", trunk);
  optional_child(e, "Replaces", replaces);
  optional_child(e, "Identity", identity);
  optional_child(e, "Id", registration);
  if (privacy) soap_child(e, "Privacy", str("true"));
  e += "</qmx:GetDialogState>";
  send_to_ctrl(e);
}

void soap_dialog_response(const str& call_id, int code, const str& reason,
                          unsigned cseq, const str& method, const str& state,
                          const str& redirect, bool has_sdp) {
  str e("<qmx:DialogResponse>");
  soap_child(e, "Call-ID", xml_escape(call_id));
  soap_child(e, "CSeq", str::format("%u", cseq));
  soap_child(e, "Code", str::format("%d", code));
  soap_child(e, "Method", method);
  soap_child(e, "State", state);
  soap_child(e, "Redirect", xml_escape(redirect));
  soap_child(e, "Explanation", xml_escape(reason));
  soap_child(e, "HasSdp", bool_text(has_sdp));
  e += "</qmx:DialogResponse>";
  send_to_ctrl(e);
}

void send_set_dialog_state(const str& call_id, const str& files, bool loop,
                           bool alert, const str& conference, bool dtmf,
                           int code, const str& reason, const str& picture) {
  str resolved = audio_file_path(call_id, files);
  if (!resolved.empty() && log_enabled(log_event_media, 8))
    log_write(log_event_media, 8, str::format("Play %s", &resolved), str::null);
  str e("<qmx:SetDialogState>");
  soap_child(e, "CallID", xml_escape(call_id));
  soap_child(e, "PlayFile", xml_escape(resolved));
  soap_child(e, "PlayLoop", bool_text(loop));
  soap_child(e, "PlayAlert", bool_text(alert));
  soap_child(e, "ConfDest", xml_escape(conference));
  soap_child(e, "AnalyseDTMF", bool_text(dtmf));
  soap_child(e, "StateCode", str::format("%d", code));
  soap_child(e, "StateReason", xml_escape(reason));
  optional_child(e, "Picture", picture);
  e += "</qmx:SetDialogState>";
  send_to_srv(e);
}
