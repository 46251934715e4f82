// Descriptions of the in-dialog request messages and of Message (see
// bus/message_description.h).
#pragma once

#include "bus/message_description.h"

struct send_reinvite_message {
  static constexpr char name[] = "SendReinvite";
  enum field { call_id, from, to, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"From", bus_form::text},
      {"To", bus_form::text}};
};

struct send_aoc_message {
  static constexpr char name[] = "SendAOC";
  enum field { call_id, aoc, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text}, {"AOC", bus_form::text}};
};

// CallID is the registration binding's Call-ID.
struct send_notify_message {
  static constexpr char name[] = "SendNotify";
  enum field { call_id, event, type, body, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"Event", bus_form::text},
      {"Type", bus_form::text},
      {"Body", bus_form::text}};
};

// ID: one child per registration Call-ID; one OtherHeader per extra header
// follows Body, the header's name in its attribute "name" (its reader takes
// that attribute itself: bus/in_dialog_messages.h).
struct send_message_message {
  static constexpr char name[] = "SendMessage";
  enum field {
    id,
    call_id,
    from,
    to,
    method,
    type,
    body,
    other_header,
    field_count
  };
  static constexpr bus_child children[field_count] = {
      {"ID", bus_form::text, true},
      {"CallID", bus_form::text},
      {"From", bus_form::text},
      {"To", bus_form::text},
      {"Method", bus_form::text},
      {"Type", bus_form::text},
      {"Body", bus_form::text},
      {"OtherHeader", bus_form::text, true, "name"}};
};

struct send_refer_message {
  static constexpr char name[] = "SendRefer";
  enum field {
    call_id,
    uri,
    from,
    to,
    outbound_proxy,
    registration,
    field_count
  };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"URI", bus_form::text},
      {"From", bus_form::text},
      {"To", bus_form::text},
      {"OutboundProxy", bus_form::text},
      {"Registration", bus_form::text_if_set}};
};

// From gives up its media state, To takes it over (leg keys).
struct move_ivr_message {
  static constexpr char name[] = "MoveIVR";
  enum field { from, to, field_count };
  static constexpr bus_child children[field_count] = {{"From", bus_form::text},
                                                      {"To", bus_form::text}};
};

// Id is the Call-ID of the binding the MESSAGE came from (may be empty).
struct message_message {
  static constexpr char name[] = "Message";
  enum field { from, to, type, body, subject, id, field_count };
  static constexpr bus_child children[field_count] = {
      {"From", bus_form::text},    {"To", bus_form::text},
      {"Type", bus_form::text},    {"Body", bus_form::text},
      {"Subject", bus_form::text}, {"Id", bus_form::text}};
};
