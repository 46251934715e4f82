// Descriptions of the messages that serve the system as a whole (see
// bus/message_description.h).
#pragma once

#include "bus/message_description.h"

struct reset_message {
  static constexpr char name[] = "Reset";
  enum field { field_count };
  // No child; one placeholder entry keeps the array legal and is never
  // written.
  static constexpr bus_child children[1] = {{"", bus_form::text_if_set}};
};

// Type is the key of the setting that switches this kind of e-mail.
struct admin_email_message {
  static constexpr char name[] = "AdminEmail";
  enum field { type, subject, text, field_count };
  static constexpr bus_child children[field_count] = {
      {"Type", bus_form::word},
      {"Subject", bus_form::text},
      {"env:Body", bus_form::text_if_set}};
};

// Type is the record type word ("srv", "naptr", any other word for an
// address record); Arg comes back unchanged in DNSResponse.
struct dns_request_message {
  static constexpr char name[] = "DNSRequest";
  enum field { adr, type, arg, field_count };
  static constexpr bus_child children[field_count] = {{"Adr", bus_form::text},
                                                      {"Type", bus_form::word},
                                                      {"Arg", bus_form::text}};
};

struct dns_response_message {
  static constexpr char name[] = "DNSResponse";
  enum field { adr, type, result, arg, field_count };
  static constexpr bus_child children[field_count] = {
      {"Adr", bus_form::text},
      {"Type", bus_form::word},
      {"Result", bus_form::text},
      {"Arg", bus_form::text}};
};
