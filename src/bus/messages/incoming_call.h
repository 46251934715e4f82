// Descriptions of the messages of an incoming leg: the policy question and
// its answers, the new leg announced, its SIP state set, and the responses
// to its INVITEs (see bus/message_description.h).
#pragma once

#include "bus/message_description.h"

// The question names the leg in "Call-ID", while the answer, set_dialog_policy_message, names it
// in "CallID". Code that handles both needs both spellings.
struct get_dialog_policy_message {
  static constexpr char name[] = "GetDialogPolicy";
  enum field { call_id, from, to, transport, trunk, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text},
      {"From", bus_form::text},
      {"To", bus_form::text},
      {"Transport", bus_form::word},
      {"Trunk", bus_form::word}};
};

// Only the application writes the first eight; the core reads the three
// challenge flags too.
struct set_dialog_policy_message {
  static constexpr char name[] = "SetDialogPolicy";
  // The first eight are call_id (0) to trunk (7); the three further challenge flags are 8 to 10. A
  // field inserted among the first eight shifts the flags, so its child must go into the same
  // place in the array.
  enum field {
    call_id,
    found,
    trusted,
    realm,
    username,
    password,
    challenge_refresh,
    trunk,
    challenge_cancel,
    challenge_bye,
    challenge_other,
    field_count
  };
  // The table is read row by row, left to right: "Found" is 1, "Trusted" is 2. Trusted and
  // ChallengeRefresh have the text form, while Found, Trunk and the last three flags are words.
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},           {"Found", bus_form::word},
      {"Trusted", bus_form::text},          {"Realm", bus_form::text},
      {"Username", bus_form::text},         {"Password", bus_form::text},
      {"ChallengeRefresh", bus_form::text}, {"Trunk", bus_form::word},
      {"ChallengeCancel", bus_form::word},  {"ChallengeBye", bus_form::word},
      {"ChallengeOther", bus_form::word}};
};

// Username and Password use the plain text form, not text_if_set as in send_password_message.
struct set_dialog_credentials_message {
  static constexpr char name[] = "SetDialogCredentials";
  enum field { call_id, username, password, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"Username", bus_form::text},
      {"Password", bus_form::text}};
};

// Two fields need care: registration is carried in the child "Id", and trunk has the text_if_set
// form here but is a word in get_dialog_policy_message.
struct get_dialog_state_message {
  static constexpr char name[] = "GetDialogState";
  enum field {
    call_id,
    from,
    to,
    uri,
    transport,
    codec,
    trunk,
    replaces,
    identity,
    registration,
    privacy,
    trunk_by_domain,
    field_count
  };
  // The first six entries, up to Codec, have unconditional forms; the last six, from Trunk on,
  // have an _if_set form. A reader must therefore expect any of those six to be absent.
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text},
      {"From", bus_form::text},
      {"To", bus_form::text},
      {"URI", bus_form::text},
      {"Transport", bus_form::word},
      {"Codec", bus_form::word},
      {"Trunk", bus_form::text_if_set},
      {"Replaces", bus_form::text_if_set},
      {"Identity", bus_form::text_if_set},
      {"Id", bus_form::text_if_set},
      {"Privacy", bus_form::true_if_set},
      {"TrunkByDomain", bus_form::true_if_set}};
};

// The field conference is carried in "ConfDest". Picture, the last entry, is the one child here
// with a conditional form.
struct set_dialog_state_message {
  static constexpr char name[] = "SetDialogState";
  enum field {
    call_id,
    play_file,
    play_loop,
    play_alert,
    conference,
    analyse_dtmf,
    state_code,
    state_reason,
    picture,
    field_count
  };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},        {"PlayFile", bus_form::text},
      {"PlayLoop", bus_form::word},      {"PlayAlert", bus_form::word},
      {"ConfDest", bus_form::text},      {"AnalyseDTMF", bus_form::word},
      {"StateCode", bus_form::word},     {"StateReason", bus_form::text},
      {"Picture", bus_form::text_if_set}};
};

// cseq, code and method are words at 1, 2 and 3, while the free texts Redirect and Explanation use
// the text form. The leg is named in "Call-ID", as in the two questions above, not in "CallID" as
// in the commands that set policy, credentials or state.
struct dialog_response_message {
  static constexpr char name[] = "DialogResponse";
  enum field {
    call_id,
    cseq,
    code,
    method,
    state,
    redirect,
    explanation,
    has_sdp,
    field_count
  };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text},     {"CSeq", bus_form::word},
      {"Code", bus_form::word},        {"Method", bus_form::word},
      {"State", bus_form::word},       {"Redirect", bus_form::text},
      {"Explanation", bus_form::text}, {"HasSdp", bus_form::word}};
};
