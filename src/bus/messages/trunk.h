// Descriptions of the trunk messages (see bus/message_description.h).
#pragma once

#include "bus/message_description.h"

// Every child is escaped, the flags and words too: they come from columns
// that imports and the SOAP interface fill. Stun is written after
// CountryCode, only when set.
struct setup_trunk_message {
  static constexpr char name[] = "SetupTrunk";
  // The first enumerator is name_ with an underscore because an unscoped enum puts its names into
  // the struct, where name is already the message name; a plain name would not compile.
  enum field {
    name_,
    trunk_name,
    display_name,
    account,
    registrar,
    username,
    password,
    outbound_proxy,
    expires,
    keepalive,
    request_timeout,
    rfc_rtp,
    analog_trunk,
    dtmf,
    use_uuid,
    uuid,
    direction,
    ring180,
    proxy_require,
    domains,
    icid_value,
    did,
    area_code,
    country_code,
    stun,
    field_count
  };
  // Expires is text here, although the registration messages declare it as a word. Four of the 25
  // entries are text_if_set: Direction (16), Ring180 (17), ProxyRequire (18) and Stun (24), so
  // these may be absent from a message.
  static constexpr bus_child children[field_count] = {
      {"Name", bus_form::text},
      {"TrunkName", bus_form::text},
      {"DisplayName", bus_form::text},
      {"Account", bus_form::text},
      {"Registrar", bus_form::text},
      {"Username", bus_form::text},
      {"Password", bus_form::text},
      {"OutboundProxy", bus_form::text},
      {"Expires", bus_form::text},
      {"Keepalive", bus_form::text},
      {"RequestTimeout", bus_form::text},
      {"RfcRtp", bus_form::text},
      {"AnalogTrunk", bus_form::text},
      {"DTMF", bus_form::text},
      {"UseUUID", bus_form::text},
      {"UUID", bus_form::text},
      {"Direction", bus_form::text_if_set},
      {"Ring180", bus_form::text_if_set},
      {"ProxyRequire", bus_form::text_if_set},
      {"Domains", bus_form::text},
      {"IcidValue", bus_form::text},
      {"DID", bus_form::text},
      {"AreaCode", bus_form::text},
      {"CountryCode", bus_form::text},
      {"Stun", bus_form::text_if_set}};
};

// "Name" is the same child that setup_trunk_message has at 0, and it is the one thing that says
// which trunk is meant.
struct delete_trunk_message {
  static constexpr char name[] = "DeleteTrunk";
  enum field { name_, field_count };
  static constexpr bus_child children[field_count] = {{"Name", bus_form::text}};
};

// Has the same single child as delete_trunk_message, so the two commands differ in their message
// name alone.
struct reregister_trunk_message {
  static constexpr char name[] = "ReregisterTrunk";
  enum field { name_, field_count };
  static constexpr bus_child children[field_count] = {{"Name", bus_form::text}};
};

// The trunk is named in "Trunk" here, not in "Name" as in the three commands above. Minor is
// text_if_set, so a status can arrive with just Trunk and Message.
struct trunk_status_message {
  static constexpr char name[] = "TrunkStatus";
  enum field { trunk, message, minor, field_count };
  static constexpr bus_child children[field_count] = {
      {"Trunk", bus_form::text},
      {"Message", bus_form::text},
      {"Minor", bus_form::text_if_set}};
};
