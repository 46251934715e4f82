// SIP request method names and the reason phrases that belong to the SIP
// message layer itself. Each constant is a global str built at start-up and
// never changed.
#pragma once

#include "foundation/str.h"

extern const str m_invite;     // "INVITE"
extern const str m_ack;        // "ACK"
extern const str m_cancel;     // "CANCEL"
extern const str m_bye;        // "BYE"
extern const str m_prack;      // "PRACK"
extern const str m_update;     // "UPDATE"
extern const str m_refer;      // "REFER"
extern const str m_info;       // "INFO"
extern const str m_message;    // "MESSAGE"
extern const str m_publish;    // "PUBLISH"
extern const str m_subscribe;  // "SUBSCRIBE"
extern const str m_notify;     // "NOTIFY"
extern const str m_register;   // "REGISTER"
extern const str m_options;    // "OPTIONS"
// Internal pseudo-method: a request that is resolved but never sent.
extern const str m_discover;  // "DISCOVER"
extern const str m_log;       // "LOG"
extern const str m_ping;      // "PING"

// Reason phrase of the answer to a message that cannot be parsed.
extern const str c_bad_request;  // "Bad Request"
