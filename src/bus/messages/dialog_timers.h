// Descriptions of the named-timer commands of a leg; the report of a timer
// that ran out is in dialog_events.h (see bus/message_description.h).
#pragma once

#include "bus/message_description.h"

struct set_dialog_timeout_message {
  static constexpr char name[] = "SetDialogTimeout";
  enum field { call_id, timer_name, timer_text, expires, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"Arg1", bus_form::text},
      {"Arg2", bus_form::text},
      {"Expires", bus_form::word}};
};

struct clear_dialog_timeout_message {
  static constexpr char name[] = "ClearDialogTimeout";
  enum field { call_id, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text}};
};
