#include "bus/messages/registration.h"
#include "bus/password_messages.h"

void send_set_password(const str& id, const str& password) {
  using m = set_password_message;
  bus_writer<m> w;
  w.put(m::id, id).put(m::password, password);
  w.send_to_srv();
}
