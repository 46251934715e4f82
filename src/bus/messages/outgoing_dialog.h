// Descriptions of the commands that start and shape outgoing legs (see
// bus/message_description.h).
#pragma once

#include "bus/message_description.h"

// The full form writes the children up to CodecLock; the short form of a
// media-only leg writes CallID and MediaDestination.
struct start_dialog_message {
  static constexpr char name[] = "StartDialog";
  // The enumerators run from call_id (0) to media_destination (21), so field_count is 22. Both the
  // full and the short form share this one numbering, which is why media_destination stands after
  // codec_lock (20).
  enum field {
    call_id,
    alert_info,
    uri,
    from,
    to,
    identity,
    hide,
    privacy_style,
    outbound_proxy,
    trunk,
    registration,
    other_side,
    secure,
    username,
    password,
    diversion,
    picture,
    accept_redirect,
    analyse_dtmf,
    codec,
    codec_lock,
    media_destination,
    field_count
  };
  // The child "CLIP" at 6 belongs to the field hide, so whoever sets it must think in terms of
  // hide and not of the child's name. The _if_set entries lie between the unconditional ones, so a
  // child's position in a written message can differ from its index here.
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"AlertInfo", bus_form::text},
      {"URI", bus_form::text},
      {"From", bus_form::text},
      {"To", bus_form::text},
      {"Identity", bus_form::text_if_set},
      {"CLIP", bus_form::true_if_set},
      {"PrivacyStyle", bus_form::text_if_set},
      {"OutboundProxy", bus_form::text},
      {"Trunk", bus_form::text_if_set},
      {"Registration", bus_form::text_if_set},
      {"OtherSide", bus_form::text_if_set},
      {"Secure", bus_form::true_if_set},
      {"Username", bus_form::text_if_set},
      {"Password", bus_form::text_if_set},
      {"Diversion", bus_form::text_if_set},
      {"Picture", bus_form::text_if_set},
      {"AcceptRedirect", bus_form::true_if_set},
      {"AnalyseDTMF", bus_form::word},
      {"Codec", bus_form::text_if_set},
      {"CodecLock", bus_form::word},
      {"MediaDestination", bus_form::text}};
};

// Codec and CodecLock have the same forms as in start_dialog_message but other numbers: codec is 1
// here and 19 there. Enumerators are scoped to their struct and must not be used with another
// message's table.
struct set_codecs_message {
  static constexpr char name[] = "SetCodecs";
  enum field { call_id, codec, codec_lock, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"Codec", bus_form::text_if_set},
      {"CodecLock", bus_form::word}};
};

// only is a word in the child "Only", next to the two texts From and To.
struct set_dialog_cid_message {
  static constexpr char name[] = "SetDialogCID";
  enum field { call_id, from, to, only, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"From", bus_form::text},
      {"To", bus_form::text},
      {"Only", bus_form::word}};
};
