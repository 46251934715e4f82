// Builders of the dialog policy messages, both halves.
#include "bus/dialog_policy_messages.h"
#include "bus/messages/incoming_call.h"

void soap_get_dialog_policy(const str& call_id, const str& transport,
                            const str& from, const str& to, const str& trunk) {
  using m = get_dialog_policy_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::from, from)
      .put(m::to, to)
      .put(m::transport, transport)
      .put(m::trunk, trunk);
  w.send_to_ctrl();
}

void send_set_dialog_policy(bool found, bool trunk, const str& call_id,
                            const str& trusted, const str& realm,
                            const str& user_name, const str& password,
                            const str& challenge_refresh) {
  using m = set_dialog_policy_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id).flag(m::found, found);
  if (found) {
    w.put(m::trusted, trusted)
        .put(m::realm, realm)
        .put(m::username, user_name)
        .put(m::password, password)
        .put(m::challenge_refresh, challenge_refresh)
        .flag(m::trunk, trunk);
  }
  w.send_to_srv();
}

void send_set_dialog_credentials(const str& call_id, const str& user_name,
                                 const str& password) {
  using m = set_dialog_credentials_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::username, user_name)
      .put(m::password, password);
  w.send_to_srv();
}
