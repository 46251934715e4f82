// Descriptions of the media path commands (see bus/message_description.h).
#pragma once

#include "bus/message_description.h"

// Every CallID is one leg of the bridge.
struct connect_calls_message {
  static constexpr char name[] = "ConnectCalls";
  enum field { call_id, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text, true}};
};

struct change_rtp_dest_message {
  static constexpr char name[] = "ChangeRTPDest";
  enum field { call_id, add, sub, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"Add", bus_form::text, true},
      {"Sub", bus_form::text_if_set, true}};
};

struct set_listener_message {
  static constexpr char name[] = "SetListener";
  enum field { call_id, add, sub, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"Add", bus_form::text_if_set, true},
      {"Sub", bus_form::text_if_set, true}};
};

// The name is spelled so on the bus.
struct play_conference_announcement_message {
  static constexpr char name[] = "PlayConferenceAnnoucement";
  enum field { conference, files, field_count };
  static constexpr bus_child children[field_count] = {
      {"Conference", bus_form::text}, {"Name", bus_form::text}};
};
