#include "foundation/constants.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace {

// Name and expected bytes of every constant, one per line: the name, a tab,
// then the value with "\\" for a backslash and "\xNN" for any byte outside
// printable ASCII.
std::map<std::string, std::string> load_expected() {
  std::map<std::string, std::string> out;
  std::ifstream in(DERAVUD_SOURCE_DIR "/tests/foundation/constants.txt");
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string v;
    for (size_t i = tab + 1; i < line.size(); i++) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
        v += '\\';
        i++;
      } else if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == 'x') {
        v += char(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        v += line[i];
      }
    }
    EXPECT_TRUE(out.emplace(line.substr(0, tab), v).second)
        << "twice: " << line;
  }
  return out;
}

struct named {
  const char* name;
  const str* value;
};
#define C(n) \
  { #n, &n }
const named compiled[] = {
    C(c_udp),
    C(c_tcp),
    C(c_tls),
    C(c_sip),
    C(c_sips),
    C(c_http),
    C(c_https),
    C(c_soap),
    C(c_soaps),
    C(c_ip),
    C(c_sipc),
    C(c_telc),
    C(c_transport),
    C(c_transporte),
    C(c_http_css),
    C(c_https_css),
    C(c_tftp),
    C(c_tftps),
    C(c_localhost),
    C(c_trunk_loopback),
    C(c_rtp),
    C(c_multicast),
    C(c_0_0_0_0),
    C(c_127_0_0_1),
    C(c_0000000000000000),
    C(c_0000000000000001),
    C(c_00000000),
    C(c_public_ip_adr),
    C(c_register),
    C(c_post),
    C(c_get),
    C(c_put),
    C(lang_en),
    C(lang_de),
    C(lang_empty_str),
    C(policy_always),
    C(policy_challenge),
    C(c_type_mailbox),
    C(c_type_attendant),
    C(c_type_caller),
    C(c_type_extcall),
    C(c_type_hunt),
    C(c_type_acd),
    C(c_type_hoot),
    C(c_type_orbit),
    C(c_type_conference),
    C(c_type_starcode),
    C(c_type_srvflag),
    C(c_type_ivrnode),
    C(c_type_click2dial),
    C(c_idle),
    C(c_ringback),
    C(c_alerting),
    C(c_connected),
    C(c_terminated),
    C(c_onhold),
    C(c_holding),
    C(c_park),
    C(c_seized),
    C(c_barge),
    C(c_teach),
    C(c_listen),
    C(c_trying),
    C(c_ringing),
    C(c_session_progress),
    C(c_ok),
    C(c_accepted),
    C(c_request_terminated),
    C(c_busy),
    C(c_permission_denied),
    C(c_authentication_required),
    C(c_not_found),
    C(c_unspecified_error),
    C(c_not_available),
    C(c_too_many_registrations),
    C(c_bad_event),
    C(c_not_possible),
    C(c_line_unavailable),
    C(c_service_unavailable),
    C(c_forbidden),
    C(c_unauthorized),
    C(c_temporarily_unavailable),
    C(c_request_timeout),
    C(c_not_supported),
    C(c_does_not_exist),
    C(c_loop_detected),
    C(c_unsupported_media),
    C(c_already_exists),
    C(c_black_listed),
    C(c_from),
    C(c_to),
    C(c_call_id),
    C(c_cseq),
    C(c_content_type),
    C(c_content_length),
    C(c_mime_version),
    C(c_contact),
    C(c_expires),
    C(c_route),
    C(c_record_route),
    C(c_via),
    C(c_max_forwards),
    C(c_user_agent),
    C(c_alert_info),
    C(c_call_info),
    C(c_subscription_state),
    C(c_remote_party_id),
    C(c_hprivacy),
    C(c_reason),
    C(c_preferred_identity),
    C(c_asserted_identity),
    C(c_charging_vector),
    C(c_sip_etag),
    C(c_www_authenticate),
    C(c_authorization),
    C(c_proxy_authenticate),
    C(c_proxy_authorization),
    C(c_authentication_info),
    C(c_refer_to),
    C(c_proxy_require),
    C(c_warning),
    C(c_event),
    C(c_supported),
    C(c_require),
    C(c_rack),
    C(c_rseq),
    C(c_allow_events),
    C(c_retry_after),
    C(c_diversion),
    C(c_related_call),
    C(c_allow),
    C(c_content_disposition),
    C(c_accept),
    C(c_replaces),
    C(c_f),
    C(c_t),
    C(c_i),
    C(c_c),
    C(c_l),
    C(c_m),
    C(c_v),
    C(c_subscription_state_active),
    C(c_subscription_state_terminated),
    C(c_party),
    C(c_party_called),
    C(c_party_calling),
    C(c_screen),
    C(c_screen_yes),
    C(c_privacy),
    C(c_privacy_full),
    C(c_rpi),
    C(c_rfc3325),
    C(c_nohide),
    C(c_pai),
    C(c_flow_id),
    C(c_reg_id),
    C(c_received),
    C(c_maddr),
    C(c_rport),
    C(c_branch),
    C(c_lexpires),
    C(c_lr),
    C(c_supported_list),
    C(c_100rel),
    C(c_allow_events_list),
    C(c_eventlist),
    C(c_render),
    C(c_allow_list),
    C(c_tarn),
    C(c_firewall_option_tag),
    C(c_anonymous),
    C(c_anonymous_invalid),
    C(c_epid),
    C(c_digest),
    C(c_ntlm),
    C(c_response),
    C(c_nonce),
    C(c_username),
    C(c_realm),
    C(c_targetname),
    C(c_gssapi_data),
    C(c_uri),
    C(c_qop),
    C(c_stale),
    C(c_opaque),
    C(c_nextnonce),
    C(c_cnonce),
    C(c_nonce_count),
    C(c_auth),
    C(c_event_mwi),
    C(c_event_dialog),
    C(c_event_x_tapi),
    C(c_event_presence),
    C(c_event_presence_winfo),
    C(c_type_dialog),
    C(c_type_mwi),
    C(c_type_x_tapi),
    C(c_type_x_www_form_urlencoded),
    C(c_application_xml),
    C(c_application_sdp),
    C(c_application_buttons),
    C(c_message_sipfrag),
    C(c_application_dtmf_relay),
    C(c_multipart),
    C(c_multipart_mime),
    C(c_multipart_mixed),
    C(c_multipart_alternative),
    C(c_text_plain),
    C(c_text_plain_utf8),
    C(c_text_html_utf8),
    C(c_image_bmp),
    C(c_image_png),
    C(c_base64),
    C(c_quoted_printable),
    C(c_7bit),
    C(c_8bit),
    C(c_msg),
    C(c_on),
    C(c_off),
    C(c_vmail_attach),
    C(c_vmail_plain),
    C(c_vmail_none),
    C(c_vmail_read),
    C(c_vmail_delete),
    C(c_vmail_keep),
    C(c_sendrecv),
    C(c_recvonly),
    C(c_sendonly),
    C(c_inactive),
    C(c_rtpmap),
    C(c_ptime),
    C(c_telephone_event),
    C(c_pcmu),
    C(c_pcma),
    C(c_gsm),
    C(c_crypto_suite_aes0),
    C(c_crypto_suite_aes32),
    C(c_crypto_suite_aes80),
    C(c_file_ringback),
    C(c_file_redirecting),
    C(c_file_noise),
    C(c_file_moh),
    C(c_file_dingdong),
    C(c_file_dongding),
    C(mb_beep),
    C(bi_charge1),
    C(bi_charge3),
    C(bi_from),
    C(c_press0),
    C(c_press1),
    C(c_press2),
    C(c_press3),
    C(c_press4),
    C(c_press5),
    C(c_press6),
    C(c_press7),
    C(c_press8),
    C(c_press9),
    C(c_press_pound),
    C(c_press_star),
    C(bi_minus),
    C(ex_your_credit),
    C(bi_space),
    C(bi_space2),
    C(bi_space5),
    C(bi_spaceh),
    C(c_message_wav),
    C(c_wav),
    C(c_bmp),
    C(c_recordings),
    C(c_images),
    C(c_wavein),
    C(c_xcgi),
    C(c_performance_image),
    C(c_click_to_dial),
    C(c_pac_click_to_dial),
    C(c_file),
    C(c_x_pbx_config),
    C(c_provisioning),
    C(c_trunk),
    C(c_dialplan),
    C(c_button),
    C(c_notfound),
    C(c_pickup),
    C(c_presence),
    C(c_black),
    C(c_white),
    C(c_domain),
    C(c_search),
    C(c_maxlen),
    C(c_user),
    C(c_login_name),
    C(c_phone),
    C(c_lang),
    C(c_date),
    C(c_delalias),
    C(c_id),
    C(c_queue),
    C(c_orbit),
    C(c_filename),
    C(c_host),
    C(c_scheme),
    C(c_ext),
    C(c_name),
    C(c_all),
    C(c_ask),
    C(c_reject),
    C(c_display),
    C(c_custom),
    C(c_cmc1),
    C(c_password),
    C(c_password_hint),
    C(c_webpass_hint),
    C(c_pin_hint),
    C(c_alias_hint),
    C(c_check_hint),
    C(c_wav_hint),
    C(c_image_hint),
    C(c_update_hint),
    C(c_skip),
    C(c_max_accounts),
    C(c_max_extensions),
    C(c_max_calls),
    C(c_max_regs),
    C(c_dest),
    C(c_source),
    C(c_selected),
    C(c_specify),
    C(c_dnd),
    C(c_login),
    C(c_record),
    C(c_redirect),
    C(c_purpose_wakeup),
    C(c_purpose_callback),
    C(c_mwi),
    C(c_star),
    C(c_pound),
    C(c_plus),
    C(c_minus),
    C(c_fslash),
    C(c_bslash),
};
#undef C

std::string bytes(const str& s) { return std::string(s.data(), s.length()); }

// A global of another file built from a constant during start-up.
const str built_at_startup = c_sipc + c_localhost;

TEST(Constants, EveryValueMatchesTheReferenceList) {
  std::map<std::string, std::string> expected = load_expected();
  ASSERT_EQ(expected.size(), 341u);
  std::map<std::string, std::string> got;
  for (const named& c : compiled) got.emplace(c.name, bytes(*c.value));
  EXPECT_EQ(got.size(), sizeof(compiled) / sizeof(compiled[0]))
      << "a name listed twice";
  for (auto& [name, value] : expected) {
    auto it = got.find(name);
    if (it == got.end()) {
      ADD_FAILURE() << "missing " << name;
      continue;
    }
    EXPECT_EQ(it->second, value) << name;
  }
  for (auto& [name, value] : got)
    EXPECT_TRUE(expected.count(name)) << "extra " << name;
}

TEST(Constants, ValuesThatDifferFromTheirNames) {
  struct {
    const str& c;
    const char* text;
  } cases[] = {
      {c_call_id, "Call-Id"},
      {c_ok, "Ok"},
      {c_busy, "Busy Here"},
      {c_not_supported, "Not Implemented"},
      {c_application_xml, "text/xml"},
      {c_text_plain_utf8, "text/plain;charset=\"us-ascii\""},
      {c_text_html_utf8, "text/html;charset=\"utf-8\""},
      {c_multipart_mime, "multipart/mixed;boundary="},
      {c_multipart_mixed, "multipart/mixed"},
      {c_lexpires, "expires"},
      {c_expires, "Expires"},
      {c_hprivacy, "Privacy"},
      {c_privacy, "privacy"},
      {c_source, "src"},
      {c_selected, " selected"},
      {bi_spaceh, "space5"},
      {bi_space5, "space50"},
      {c_file_moh, "moh.wav"},
      {c_bslash, "\\"},
      // RFC 3323 section 4.1.1.3: the anonymous identity.
      {c_anonymous_invalid, "\"Anonymous\" <sip:anonymous@anonymous.invalid>"},
  };
  for (auto& c : cases) EXPECT_EQ(bytes(c.c), c.text);
}

TEST(Constants, RawAddresses) {
  EXPECT_EQ(bytes(c_0_0_0_0), std::string(4, '\0'));
  EXPECT_EQ(bytes(c_127_0_0_1), std::string("\x7f\0\0\x01", 4));
  EXPECT_EQ(bytes(c_0000000000000000), std::string(16, '\0'));
  EXPECT_EQ(bytes(c_0000000000000001), std::string(15, '\0') + '\x01');
  EXPECT_EQ(bytes(c_00000000), std::string(8, '\0'));
  // The probe destination for the outside address must be a public unicast
  // IPv4 address, or the chosen local address would be an inside one.
  ASSERT_EQ(c_public_ip_adr.length(), 4);
  int a = c_public_ip_adr[0], b = c_public_ip_adr[1];
  EXPECT_FALSE(a == 0 || a == 10 || a == 127 || a >= 224);
  EXPECT_FALSE(a == 172 && b >= 16 && b < 32);
  EXPECT_FALSE(a == 192 && b == 168);
  EXPECT_FALSE(a == 169 && b == 254);
  EXPECT_FALSE(a == 100 && b >= 64 && b < 128);
}

TEST(Constants, ReadyForOtherGlobals) {
  EXPECT_EQ(bytes(built_at_startup), "sip:localhost");
}

TEST(Constants, CopiesNeverChangeTheConstant) {
  str s = c_sipc;
  EXPECT_EQ(c_sipc.count_references(), 2);
  s += "100@example.com";
  EXPECT_EQ(bytes(s), "sip:100@example.com");
  EXPECT_EQ(bytes(c_sipc), "sip:");
  EXPECT_EQ(c_sipc.count_references(), 1);
}

}  // namespace
