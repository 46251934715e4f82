// The placeholders of outgoing messages: "{x-pre-trans}", "{x-pre-adr}",
// "{x-pre-adrs}", "{x-pre-port}", "{x-pre-ipv}", "{x-pre-http}" and
// "{x-pre-https}", replaced when a message leaves by the values of the
// sending socket.
#pragma once

#include "foundation/str.h"

struct sip_placeholders {
  str trans;  // transport name: "udp", "tcp", "tls"
  str adr;    // local SIP address text (IPv6 in brackets)
  str adrs;   // media address text (no brackets)
  str port;   // local port text
  str ipv;    // "IP4" or "IP6"
  str http;   // web base address, "http://..."
  str https;  // secure web base address
};

// "IP6" for a 16-byte raw address, else "IP4".
str sip_address_family(const str& raw_address);

// text with every placeholder replaced by its value; an unknown "{...}" and a
// lone brace stay as written. Returns the text itself when it holds none.
str fill_placeholders(const str& text, const sip_placeholders& values);

// A serialized SIP message with the placeholders filled and Content-Length
// set to the byte count of the filled body. A message without a header end
// is filled as plain text.
str fill_message_placeholders(const str& message,
                              const sip_placeholders& values);
