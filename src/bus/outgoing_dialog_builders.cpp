// The application's builders of the outgoing dialog commands.
#include "bus/message_writer.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/queues.h"

void send_start_dialog(const str& call_id, const str& uri, const str& from,
                       const str& to, const str& outbound_proxy,
                       const str& alert_info, const str& identity, bool hide,
                       const str& privacy_style, const str& diversion,
                       const str& trunk, const str& registration,
                       const str& other_side, bool secure, const str& username,
                       const str& password, const str& picture,
                       bool accept_redirect, const str& codecs, bool codec_lock,
                       bool dtmf) {
  soap_writer w("StartDialog");
  w.text("CallID", call_id)
      .text("AlertInfo", alert_info)
      .text("URI", uri)
      .text("From", from)
      .text("To", to)
      .text_if("Identity", identity)
      .true_if("CLIP", hide)
      .text_if("PrivacyStyle", privacy_style)
      .text("OutboundProxy", outbound_proxy)
      .text_if("Trunk", trunk)
      .text_if("Registration", registration)
      .text_if("OtherSide", other_side)
      .true_if("Secure", secure)
      .text_if("Username", username)
      .text_if("Password", password)
      .text_if("Diversion", diversion)
      .text_if("Picture", picture)
      .true_if("AcceptRedirect", accept_redirect)
      .flag("AnalyseDTMF", dtmf)
      .text_if("Codec", codecs)
      .flag("CodecLock", codec_lock);
  send_to_srv(w.finish());
}

void send_start_media(const str& call_id, const str& media_destination) {
  soap_writer w("StartDialog");
  w.text("CallID", call_id).text("MediaDestination", media_destination);
  send_to_srv(w.finish());
}

void send_set_codecs(const str& call_id, const str& codecs, bool codec_lock) {
  soap_writer w("SetCodecs");
  w.text("CallID", call_id)
      .text_if("Codec", codecs)
      .flag("CodecLock", codec_lock);
  send_to_srv(w.finish());
}

void send_set_dialog_cid(const str& call_id, const str& from, const str& to,
                         bool only) {
  soap_writer w("SetDialogCID");
  w.text("CallID", call_id)
      .text("From", from)
      .text("To", to)
      .flag("Only", only);
  send_to_srv(w.finish());
}
