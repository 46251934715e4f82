// Descriptions of the core's reports about a leg: each names the leg by its
// key in Call-ID (see bus/message_description.h).
#pragma once

#include "bus/message_description.h"

// An enumerator's value is the position of its child in children: method is 1, and children[1] is
// "Method". Change both lists together and in the same order, and keep field_count last, since its
// value is the size of the array.
struct dialog_hangup_message {
  static constexpr char name[] = "DialogHangup";
  enum field { call_id, method, field_count };
  // One entry more than field_count fails to compile, but one too few can leave a default entry at
  // the end without an error.
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text}, {"Method", bus_form::word}};
};

// soap_reader matches names exactly, so the "Call-ID" of these reports is not found under
// "CallID", the spelling used by the commands in dialog_timers.h.
struct dialog_end_message {
  static constexpr char name[] = "DialogEND";
  enum field { call_id, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text}};
};

struct dialog_eof_message {
  static constexpr char name[] = "DialogEOF";
  enum field { call_id, file, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text}, {"File", bus_form::text}};
};

struct jitter_report_message {
  static constexpr char name[] = "JitterReport";
  enum field { call_id, report, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text}, {"Report", bus_form::text}};
};

struct dialog_dtmf_message {
  static constexpr char name[] = "DialogDTMF";
  enum field { call_id, digit, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text}, {"DTMF", bus_form::word}};
};

// The field direction travels in the child "State", so the enumerator's name cannot be used to
// look the child up.
struct dialog_hold_message {
  static constexpr char name[] = "DialogHold";
  enum field { call_id, direction, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text}, {"State", bus_form::word}};
};

// "State" carries value here, and in the text form, where dialog_hold_message declares its "State"
// as a word.
struct dialog_rec_message {
  static constexpr char name[] = "DialogRec";
  enum field { call_id, value, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text}, {"State", bus_form::text}};
};

struct cmc_message {
  static constexpr char name[] = "CMC";
  enum field { call_id, code, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text}, {"Cmc", bus_form::text}};
};

struct dialog_refer_message {
  static constexpr char name[] = "DialogRefer";
  enum field { call_id, refer_to, referred_by, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text},
      {"ReferTo", bus_form::text},
      {"ReferredBy", bus_form::text}};
};

// request is carried in "State" too. The message name has to be known before a "State" child can
// be interpreted.
struct tapi_message {
  static constexpr char name[] = "TAPI";
  enum field { call_id, request, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text}, {"State", bus_form::text}};
};

// Arg1 and Arg2 hold the timer's name and text at 1 and 2, the same places as in
// set_dialog_timeout_message; that command's Expires has no counterpart here.
struct dialog_timeout_report_message {
  static constexpr char name[] = "DialogTimoutReport";
  enum field { call_id, timer_name, timer_text, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text},
      {"Arg1", bus_form::text},
      {"Arg2", bus_form::text}};
};
