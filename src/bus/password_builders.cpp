/*
 * Builds password and presence messages for both directions: two go to the core with send_to_srv,
 * two to the application with send_to_ctrl.
 */
#include "bus/messages/registration.h"
#include "bus/password_messages.h"

void send_set_password(const str& id, const str& password) {
  using m = set_password_message;
  bus_writer<m> w;
  w.put(m::id, id).put(m::password, password);
  w.send_to_srv();
}

// The index must repeat the key that soap_request_password sent, since it ties the answer to its
// request.
void send_password(const str& index, const str& username, const str& password) {
  using m = send_password_message;
  bus_writer<m> w;
  w.put(m::index, index).put(m::username, username).put(m::password, password);
  w.send_to_srv();
}

void soap_request_password(const str& key, const str& user, const str& domain) {
  using m = request_password_message;
  bus_writer<m> w;
  w.put(m::index, key).put(m::user, user).put(m::domain, domain);
  w.send_to_ctrl();
}

// The entity tag travels as the index here, where soap_request_password puts the publication key.
void soap_publish_presence(const str& etag, const str& user, const str& domain,
                           const str& type, const str& body) {
  using m = publish_presence_message;
  bus_writer<m> w;
  w.put(m::index, etag)
      .put(m::user, user)
      .put(m::domain, domain)
      .put(m::type, type)
      .put(m::body, body);
  w.send_to_ctrl();
}
