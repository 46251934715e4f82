// The application's builders of the outgoing dialog commands.
#include "bus/messages/outgoing_dialog.h"
#include "bus/outgoing_dialog_messages.h"

// Parameters do not follow the order of the children, and many neighbours share the type str, so
// two swapped arguments still compile. Match them by name when adding one.
void send_start_dialog(const str& call_id, const str& uri, const str& from,
                       const str& to, const str& outbound_proxy,
                       const str& alert_info, const str& identity, bool hide,
                       const str& privacy_style, const str& diversion,
                       const str& trunk, const str& registration,
                       const str& other_side, bool secure, const str& username,
                       const str& password, const str& picture,
                       bool accept_redirect, const str& codecs, bool codec_lock,
                       bool dtmf) {
  using m = start_dialog_message;
  bus_writer<m> w;
  // No condition is tested here: whether an empty text or a false flag is written rests with the
  // field constants of start_dialog_message. OtherSide also steers timing, since start_pacer
  // spaces starts by it and falls back to CallID when it is empty.
  w.put(m::call_id, call_id)
      .put(m::alert_info, alert_info)
      .put(m::uri, uri)
      .put(m::from, from)
      .put(m::to, to)
      .put(m::identity, identity)
      .flag(m::hide, hide)
      .put(m::privacy_style, privacy_style)
      .put(m::outbound_proxy, outbound_proxy)
      .put(m::trunk, trunk)
      .put(m::registration, registration)
      .put(m::other_side, other_side)
      .flag(m::secure, secure)
      .put(m::username, username)
      .put(m::password, password)
      .put(m::diversion, diversion)
      .put(m::picture, picture)
      .flag(m::accept_redirect, accept_redirect)
      .flag(m::analyse_dtmf, dtmf)
      .put(m::codec, codecs)
      .flag(m::codec_lock, codec_lock);
  w.send_to_srv();
}

// Shares the message type of the full form, so it is spaced like one; without an OtherSide its
// CallID is the spacing key.
void send_start_media(const str& call_id, const str& media_destination) {
  using m = start_dialog_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id).put(m::media_destination, media_destination);
  w.send_to_srv();
}

// soap_set_codecs finds the port by this CallID and drops the message when leg_port gives a
// negative number.
void send_set_codecs(const str& call_id, const str& codecs, bool codec_lock) {
  using m = set_codecs_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::codec, codecs)
      .flag(m::codec_lock, codec_lock);
  w.send_to_srv();
}

// CallID is also an ordering key: while a StartDialog with the same CallID is held back, this
// command waits behind it.
void send_set_dialog_cid(const str& call_id, const str& from, const str& to,
                         bool only) {
  using m = set_dialog_cid_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::from, from)
      .put(m::to, to)
      .flag(m::only, only);
  w.send_to_srv();
}
