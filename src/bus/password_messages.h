// Password and presence messages between the application and the core.
// Every text is escaped (xml_escape).
#pragma once

#include "foundation/str.h"

// ---- Application builders (post with send_to_srv; any application thread)

// SetPassword: ID (the registration binding's Call-ID) and Password, both
// always written.
void send_set_password(const str& id, const str& password);
// SendPassword: Index (the publication key of the RequestPassword it
// answers), then Username and Password only when not empty.
void send_password(const str& index, const str& username, const str& password);

// ---- Core builders (post with send_to_ctrl; any core thread) --------------

// RequestPassword: Index (the publication key), User and Domain of the
// PUBLISH's To URI.
void soap_request_password(const str& key, const str& user, const str& domain);
// PublishPresence: Index (the publication's entity tag), User, Domain,
// Type and the document as env:Body, all always written (type and body
// empty when the publication ended).
void soap_publish_presence(const str& etag, const str& user, const str& domain,
                           const str& type, const str& body);
