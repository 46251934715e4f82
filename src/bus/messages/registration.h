// Descriptions of the registration and password messages (see
// bus/message_description.h).
#pragma once

#include "bus/message_description.h"

// Transport has the text form here, while get_dialog_policy_message declares it as a word.
struct get_register_policy_message {
  static constexpr char name[] = "GetRegisterPolicy";
  enum field { call_id, from, to, transport, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text},
      {"From", bus_form::text},
      {"To", bus_form::text},
      {"Transport", bus_form::text}};
};

// call_id is 4 here, not 0 as in the other messages of this file that have it, because Transport,
// Event, From and To come first. Code that takes the first child for the key would read the
// transport instead.
struct register_request_message {
  static constexpr char name[] = "RegisterRequest";
  enum field {
    transport,
    event,
    from,
    to,
    call_id,
    parameters,
    cseq,
    expires,
    contact,
    instance,
    www,
    user_agent,
    supported,
    proxy_require,
    field_count
  };
  // Six of the fourteen entries are text_if_set: Parameters at 5 and the five from Instance (9) to
  // ProxyRequire (13). A reader must cope with their absence.
  static constexpr bus_child children[field_count] = {
      {"Transport", bus_form::text},
      {"Event", bus_form::text},
      {"From", bus_form::text},
      {"To", bus_form::text},
      {"Call-ID", bus_form::text},
      {"Parameters", bus_form::text_if_set},
      {"CSeq", bus_form::word},
      {"Expires", bus_form::word},
      {"Contact", bus_form::text},
      {"Instance", bus_form::text_if_set},
      {"WWW", bus_form::text_if_set},
      {"UserAgent", bus_form::text_if_set},
      {"Supported", bus_form::text_if_set},
      {"ProxyRequire", bus_form::text_if_set}};
};

// Holds Call-ID, CSeq and Expires in the same forms as register_request_message, but numbered 0, 1
// and 2 where that message has 4, 6 and 7.
struct rru_message {
  static constexpr char name[] = "RRU";
  enum field { call_id, cseq, expires, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text},
      {"CSeq", bus_form::word},
      {"Expires", bus_form::word}};
};

// The key is the whole content, so the receiver has to find everything else about the registration
// from it.
struct register_expires_message {
  static constexpr char name[] = "RegisterExpires";
  enum field { call_id, field_count };
  static constexpr bus_child children[field_count] = {
      {"Call-ID", bus_form::text}};
};

// The fields match the first seven of set_dialog_policy_message, in the same order. The difference
// is ChallengeRefresh, which is text_if_set here and plain text there.
struct set_register_policy_message {
  static constexpr char name[] = "SetRegisterPolicy";
  enum field {
    call_id,
    found,
    trusted,
    realm,
    username,
    password,
    challenge_refresh,
    field_count
  };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"Found", bus_form::word},
      {"Trusted", bus_form::text},
      {"Realm", bus_form::text},
      {"Username", bus_form::text},
      {"Password", bus_form::text},
      {"ChallengeRefresh", bus_form::text_if_set}};
};

// The answer spells the key "CallID", where register_request_message has "Call-ID". CSeq is
// carried in both, as a word.
struct register_response_message {
  static constexpr char name[] = "RegisterResponse";
  enum field { call_id, cseq, code, explanation, expires, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"CSeq", bus_form::word},
      {"Code", bus_form::word},
      {"Explanation", bus_form::text},
      {"Expires", bus_form::word}};
};

// ID is the registration binding's Call-ID.
struct set_password_message {
  static constexpr char name[] = "SetPassword";
  enum field { id, password, field_count };
  static constexpr bus_child children[field_count] = {
      {"ID", bus_form::text}, {"Password", bus_form::text}};
};

// Index is the publication's key: the To URI's user, "@" and host.
struct request_password_message {
  // The key field is index, not a Call-ID; send_password_message has the same "Index" child at the
  // same place, 0.
  static constexpr char name[] = "RequestPassword";
  enum field { index, user, domain, field_count };
  static constexpr bus_child children[field_count] = {
      {"Index", bus_form::text},
      {"User", bus_form::text},
      {"Domain", bus_form::text}};
};

// Username and Password are text_if_set, so an answer can consist of Index alone. A reader has to
// tell that case from one with credentials by the missing children.
struct send_password_message {
  static constexpr char name[] = "SendPassword";
  enum field { index, username, password, field_count };
  static constexpr bus_child children[field_count] = {
      {"Index", bus_form::text},
      {"Username", bus_form::text_if_set},
      {"Password", bus_form::text_if_set}};
};

// Index is the publication's entity tag; the document goes into env:Body.
struct publish_presence_message {
  // "env:Body" includes its prefix as written. soap_reader cuts prefixes, so through it this child
  // is found as "Body", not as "env:Body".
  static constexpr char name[] = "PublishPresence";
  enum field { index, user, domain, type, body, field_count };
  static constexpr bus_child children[field_count] = {
      {"Index", bus_form::text},
      {"User", bus_form::text},
      {"Domain", bus_form::text},
      {"Type", bus_form::text},
      {"env:Body", bus_form::text}};
};
