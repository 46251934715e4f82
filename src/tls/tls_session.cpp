// The session object: cutting records, the order of handshake messages,
// alerts and the application data path.
#include "tls/tls_session.h"

#include "foundation/encoding.h"
#include "tls/server_certificate.h"
#include "tls/tls12_keys.h"
#include "tls/tls_cache.h"
#include "tls/tls_keys.h"

// Runs one connection: process cuts the received bytes into records, handle_record decrypts them
// and puts handshake messages together, and handle_handshake passes each message on by role and
// state. Results gather in net_output and app_input until the owner takes them. Once state is
// st_closed, process and write do nothing. A handler that calls fail must return at once, because
// fail empties the buffers they share.
std::atomic<int> tls_session::next_session_id{1};

tls_session::tls_session(bool client)
    : is_client(client ? 1 : 0), id_number(++next_session_id) {}

tls_session::~tls_session() {}

str tls_session::take_output() {
  str out = net_output;
  net_output.clear();
  return out;
}

str tls_session::take_input() {
  str in = app_input;
  app_input.clear();
  return in;
}

void tls_session::write(const str& data) {
  if (state == st_closed) return;
  if (state == st_established) {
    net_output += records.encrypt_records(data, tls_content_application_data);
    return;
  }
  // Kept until become_established sends it; only a session that has neither received nor sent
  // anything starts a client handshake here.
  held_data += data;
  if (state == st_start && !started) start_client();
}

void tls_session::close_notify() {
  if (state == st_closed) return;
  net_output += records.record(tls_content_alert, str("\x01\x00", 2));
  state = st_closed;
}

// Only the first failure sends an alert. net_output is not emptied with the other buffers, so the
// owner can still send the alert and what came before it.
void tls_session::fail(int description) {
  if (state == st_closed) return;
  str body("\x02", 1);
  body += char(description);
  net_output += records.record(tls_content_alert, body);
  state = st_closed;
  handshake_messages.clear();
  ecdhe_private.clear();
  handshake_buffer.clear();
  held_data.clear();
  input_buffer.clear();
}

void tls_session::warn(int description) {
  str body("\x01", 1);
  body += char(description);
  net_output += records.record(tls_content_alert, body);
}

void tls_session::send_handshake(int type, const str& body) {
  str message;
  message += char(type);
  message += uint_to_bytes(unsigned(body.length()), 3);
  message += body;
  // The transcript takes the message whole, without record headers. The cut follows: a message of
  // 40,000 bytes goes out as 16,000, 16,000 and 8,000.
  handshake_messages += message;
  for (int pos = 0; pos < message.length(); pos += tls_fragment_limit)
    net_output += records.record(tls_content_handshake,
                                 message.substr(pos, tls_fragment_limit));
}

void tls_session::process(const str& bytes) {
  if (state == st_closed || bytes.empty()) return;
  started = true;
  input_buffer += bytes;
  while (state != st_closed) {
    int have = input_buffer.length();
    if (have < 2) break;
    // A set high bit marks an SSLv2 hello, as TLS record types are 20 to 23. 80 2E gives a length
    // of 46, so 48 bytes are awaited.
    if (state == st_start && !is_client && (input_buffer[0] & 0x80)) {
      int length = (input_buffer[0] & 0x7F) << 8 | input_buffer[1];
      if (have < 2 + length) break;
      str body = input_buffer.substr(2, length);
      input_buffer = input_buffer.substr(2 + length);
      handle_sslv2_hello(body);
      continue;
    }
    if (have < 5) break;
    int type = input_buffer[0];
    int length = input_buffer.get_u16_be(3);
    if (type < tls_content_change_cipher_spec ||
        type > tls_content_application_data) {
      fail(tls_alert_unexpected_message);
      break;
    }
    if (input_buffer[1] != 3) {
      fail(tls_alert_protocol_version);
      break;
    }
    if (length > tls_received_fragment_limit ||
        (!records.read_active() && length > 16384)) {
      fail(tls_alert_record_overflow);
      break;
    }
    if (have < 5 + length) break;
    str version = input_buffer.substr(1, 2);
    str body = input_buffer.substr(5, length);
    // Taken off before the record is handled: a handler may call fail, which empties input_buffer.
    input_buffer = input_buffer.substr(5 + length);
    handle_record(type, version, body);
  }
}

void tls_session::handle_record(int type, const str& version, const str& body) {
  str plain = body;
  // ChangeCipherSpec itself is read under the old state; the record after it is the first to be
  // decrypted.
  if (records.read_active() &&
      !records.decrypt_record(type, version, body, plain)) {
    fail(tls_alert_bad_record_mac);
    return;
  }
  switch (type) {
    case tls_content_change_cipher_spec:
      handle_change_cipher_spec(plain);
      return;
    case tls_content_alert: handle_alert(plain); return;
    case tls_content_application_data:
      if (state != st_established || !handshake_buffer.empty()) {
        fail(tls_alert_unexpected_message);
        return;
      }
      app_input += plain;
      return;
    default: break;
  }
  handshake_buffer += plain;
  while (state != st_closed && handshake_buffer.length() >= 4) {
    // 01 00 02 00 gives a length of 512, so the message is taken once 516 bytes are there. A
    // message may span records, and a record may hold several.
    int length = handshake_buffer[1] << 16 | handshake_buffer[2] << 8 |
                 handshake_buffer[3];
    if (length > tls_handshake_message_limit) {
      fail(tls_alert_decode_error);
      return;
    }
    if (handshake_buffer.length() < 4 + length) return;
    str message = handshake_buffer.left(4 + length);
    handshake_buffer = handshake_buffer.substr(4 + length);
    handle_handshake(message[0], message);
  }
}

void tls_session::handle_change_cipher_spec(const str& body) {
  // Handshake bytes left over here would span the change of keys, so they are refused.
  if (state != st_change_cipher || body != str("\x01", 1) ||
      !handshake_buffer.empty()) {
    fail(tls_alert_unexpected_message);
    return;
  }
  records.start_read(*suite, is_client ? server_write : client_write);
  state = st_finished;
}

void tls_session::handle_alert(const str& body) {
  if (body.empty()) return;
  if (body.length() != 2) {
    fail(tls_alert_decode_error);
    return;
  }
  // A warning other than close_notify is ignored.
  if (body[0] == 2 || body[1] == tls_alert_close_notify) {
    state = st_closed;
    held_data.clear();
  }
}

void tls_session::handle_handshake(int type, const str& message) {
  const int hello_request = 0, client_hello = 1, server_hello = 2,
            certificate = 11, server_key_exchange = 12,
            certificate_request = 13, server_hello_done = 14,
            client_key_exchange = 16, finished = 20;
  if (state == st_established) {
    // Renegotiation gets only a warning, and the session goes on.
    if ((!is_client && type == client_hello) ||
        (is_client && type == hello_request))
      warn(tls_alert_no_renegotiation);
    else
      fail(tls_alert_unexpected_message);
    return;
  }
  // Returns before the transcript is touched, since a HelloRequest is not part of what Finished
  // covers.
  if (type == hello_request) {
    if (!is_client) fail(tls_alert_unexpected_message);
    return;  // a client ignores it during a handshake
  }
  if (state == st_start && type == client_hello) is_client = 0;
  // Finished is left out because its verify data covers the messages before it; finished_received
  // adds it after the check.
  if (type != finished) handshake_messages += message;
  str body = message.substr(4);
  if (!is_client) {
    if (state == st_start && type == client_hello)
      client_hello_received(body);
    else if (state == st_key_exchange && type == client_key_exchange)
      client_key_exchange_received(body);
    else if (state == st_finished && type == finished)
      finished_received(message);
    else
      fail(tls_alert_unexpected_message);
    return;
  }
  if (state == st_server_hello && type == server_hello)
    server_hello_received(body);
  else if (state == st_certificate && type == certificate)
    certificate_received(body);
  else if (state == st_hello_done && type == server_key_exchange && tls12() &&
           peer_share.empty() && !cert_requested)
    server_key_exchange_received(body);
  else if (state == st_hello_done && type == certificate_request &&
           !cert_requested)
    cert_requested = true;
  else if (state == st_hello_done && type == server_hello_done)
    server_hello_done_received(body);
  else if (state == st_finished && type == finished)
    finished_received(message);
  else
    fail(tls_alert_unexpected_message);
}

void tls_session::make_keys(const str& master) {
  master_secret = master;
  str seed = server_random + client_random;
  // Two each of MAC secret, key and IV: 2 * (20 + 24 + 8) = 104 bytes for triple DES, 2 * (0 + 16
  // + 4) = 40 for GCM.
  int n = tls_key_block_length(*suite);
  str key_block = tls12() ? tls12_prf(master, "key expansion", seed, n)
                          : tls_prf(master, "key expansion", seed, n);
  tls_split_key_block(*suite, key_block, client_write, server_write);
}

void tls_session::send_change_cipher_and_finished() {
  net_output += records.record(tls_content_change_cipher_spec, str("\x01", 1));
  // ChangeCipherSpec must go out before this line and Finished after it, since records built from
  // here on use the new keys.
  records.start_write(*suite, is_client ? client_write : server_write,
                      version_bytes);
  str message("\x14\x00\x00\x0C", 4);
  message += verify_data(is_client != 0);
  handshake_messages += message;
  net_output += records.record(tls_content_handshake, message);
}

void tls_session::finished_received(const str& message) {
  str expected = verify_data(is_client == 0);
  if (!equal_constant_time(message.substr(4), expected)) {
    fail(tls_alert_decrypt_error);
    return;
  }
  // Added before the answer is built, as the server's own Finished covers the client's.
  handshake_messages += message;
  // A resuming server sent its Finished right after its hello. In a full handshake the cache entry
  // becomes complete only now, after the client's Finished has checked.
  if (!is_client && !resumed_session) {
    send_change_cipher_and_finished();
    tls_cache_complete(session_id, master_secret);
  }
  become_established();
}

str tls_session::verify_data(bool client) const {
  return tls12() ? tls12_verify_data(master_secret, client, handshake_messages)
                 : tls_verify_data(master_secret, client, handshake_messages);
}

void tls_session::become_established() {
  state = st_established;
  handshake_messages.clear();
  identity.reset();
  // Data written during the handshake had to wait for this point and goes out in the order it was
  // written.
  if (!held_data.empty()) {
    net_output +=
        records.encrypt_records(held_data, tls_content_application_data);
    held_data.clear();
  }
}
