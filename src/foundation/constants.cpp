#include "foundation/constants.h"

// Built before every global of default priority (and destroyed after them),
// so other globals may be made from the constants.
#define CONSTANT __attribute__((init_priority(200))) const str

namespace {
const char ipv6_loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
}  // namespace

// Transports, URI schemes and addresses.
CONSTANT c_udp("udp");
CONSTANT c_tcp("tcp");
CONSTANT c_tls("tls");
CONSTANT c_sip("sip");
CONSTANT c_sips("sips");
CONSTANT c_http("http");
CONSTANT c_https("https");
CONSTANT c_soap("soap");
CONSTANT c_soaps("soaps");
CONSTANT c_ip("ip");
CONSTANT c_sipc("sip:");
CONSTANT c_telc("+");
CONSTANT c_transport("transport");
CONSTANT c_transporte(";transport=");
CONSTANT c_http_css("http://");
CONSTANT c_https_css("https://");
CONSTANT c_tftp("tftp");
CONSTANT c_tftps("tftp/");
CONSTANT c_localhost("localhost");
CONSTANT c_trunk_loopback("lo");
CONSTANT c_rtp("rtp");
CONSTANT c_multicast("multicast");

// Address bytes.
CONSTANT c_0_0_0_0(char(0), 4);
CONSTANT c_127_0_0_1(char(127), char(0), char(0), char(1));
CONSTANT c_0000000000000000(char(0), 16);
CONSTANT c_0000000000000001(ipv6_loopback, 16);
CONSTANT c_00000000(char(0), 8);
CONSTANT c_public_ip_adr(char(8), char(8), char(8), char(8));

// Request methods.
CONSTANT c_register("REGISTER");
CONSTANT c_post("POST");
CONSTANT c_get("GET");
CONSTANT c_put("PUT");

// Languages and registration policies.
CONSTANT lang_en("en");
CONSTANT lang_de("de");
CONSTANT lang_empty_str("{}");
CONSTANT policy_always("always");
CONSTANT policy_challenge("challenge");

// Call types.
CONSTANT c_type_mailbox("mailbox");
CONSTANT c_type_attendant("attendant");
CONSTANT c_type_caller("caller");
CONSTANT c_type_extcall("extcall");
CONSTANT c_type_hunt("hunt");
CONSTANT c_type_acd("acd");
CONSTANT c_type_hoot("hoot");
CONSTANT c_type_orbit("orbit");
CONSTANT c_type_conference("conference");
CONSTANT c_type_starcode("starcode");
CONSTANT c_type_srvflag("srvflag");
CONSTANT c_type_ivrnode("ivrnode");
CONSTANT c_type_click2dial("click2dial");

// Call states.
CONSTANT c_idle("idle");
CONSTANT c_ringback("ringback");
CONSTANT c_alerting("alerting");
CONSTANT c_connected("connected");
CONSTANT c_terminated("terminated");
CONSTANT c_onhold("onhold");
CONSTANT c_holding("holding");
CONSTANT c_park("park");
CONSTANT c_seized("seized");
CONSTANT c_barge("barge");
CONSTANT c_teach("teach");
CONSTANT c_listen("listen");

// Reason phrases.
CONSTANT c_trying("Trying");
CONSTANT c_ringing("Ringing");
CONSTANT c_session_progress("Session Progress");
CONSTANT c_ok("Ok");
CONSTANT c_accepted("Accepted");
CONSTANT c_request_terminated("Request Terminated");
CONSTANT c_busy("Busy Here");
CONSTANT c_permission_denied("Permission Denied");
CONSTANT c_authentication_required("Authentication Required");
CONSTANT c_not_found("Not Found");
CONSTANT c_unspecified_error("Unspecified Error");
CONSTANT c_not_available("Not Available");
CONSTANT c_too_many_registrations("Too many registrations");
CONSTANT c_bad_event("Bad Event");
CONSTANT c_not_possible("Registration Not Possible");
CONSTANT c_line_unavailable("Line Unavailable");
CONSTANT c_service_unavailable("Service Unavailable");
CONSTANT c_forbidden("Forbidden");
CONSTANT c_unauthorized("Unauthorized");
CONSTANT c_temporarily_unavailable("Temporarily Unavailable");
CONSTANT c_request_timeout("Request Timeout");
CONSTANT c_not_supported("Not Implemented");
CONSTANT c_does_not_exist("Call/Transaction Does Not Exist");
CONSTANT c_loop_detected("Loop Detected");
CONSTANT c_unsupported_media("Unsupported Media Type");
CONSTANT c_already_exists("Already Exists");
CONSTANT c_black_listed("Black listed Number");

// Header names.
CONSTANT c_from("From");
CONSTANT c_to("To");
CONSTANT c_call_id("Call-Id");
CONSTANT c_cseq("CSeq");
CONSTANT c_content_type("Content-Type");
CONSTANT c_content_length("Content-Length");
CONSTANT c_mime_version("MIME-Version");
CONSTANT c_contact("Contact");
CONSTANT c_expires("Expires");
CONSTANT c_route("Route");
CONSTANT c_record_route("Record-Route");
CONSTANT c_via("Via");
CONSTANT c_max_forwards("Max-Forwards");
CONSTANT c_user_agent("User-Agent");
CONSTANT c_alert_info("Alert-Info");
CONSTANT c_call_info("Call-Info");
CONSTANT c_subscription_state("Subscription-State");
CONSTANT c_remote_party_id("Remote-Party-ID");
CONSTANT c_hprivacy("Privacy");
CONSTANT c_reason("Reason");
CONSTANT c_preferred_identity("P-Preferred-Identity");
CONSTANT c_asserted_identity("P-Asserted-Identity");
CONSTANT c_charging_vector("P-Charging-Vector");
CONSTANT c_sip_etag("SIP-ETag");
CONSTANT c_www_authenticate("WWW-Authenticate");
CONSTANT c_authorization("Authorization");
CONSTANT c_proxy_authenticate("Proxy-Authenticate");
CONSTANT c_proxy_authorization("Proxy-Authorization");
CONSTANT c_authentication_info("Authentication-Info");
CONSTANT c_refer_to("Refer-To");
CONSTANT c_proxy_require("Proxy-Require");
CONSTANT c_warning("Warning");
CONSTANT c_event("Event");
CONSTANT c_supported("Supported");
CONSTANT c_require("Require");
CONSTANT c_rack("RAck");
CONSTANT c_rseq("RSeq");
CONSTANT c_allow_events("Allow-Events");
CONSTANT c_retry_after("Retry-After");
CONSTANT c_diversion("Diversion");
CONSTANT c_related_call("Related-Call-ID");
CONSTANT c_allow("Allow");
CONSTANT c_content_disposition("Content-Disposition");
CONSTANT c_accept("Accept");
CONSTANT c_replaces("Replaces");

// Compact header names.
CONSTANT c_f("f");
CONSTANT c_t("t");
CONSTANT c_i("i");
CONSTANT c_c("c");
CONSTANT c_l("l");
CONSTANT c_m("m");
CONSTANT c_v("v");

// Header parameters and values.
CONSTANT c_subscription_state_active("active;expires=");
CONSTANT c_subscription_state_terminated("terminated;reason=noresource");
CONSTANT c_party("party");
CONSTANT c_party_called("called");
CONSTANT c_party_calling("calling");
CONSTANT c_screen("screen");
CONSTANT c_screen_yes("yes");
CONSTANT c_privacy("privacy");
CONSTANT c_privacy_full("full");
CONSTANT c_rpi("rpi");
CONSTANT c_rfc3325("rfc3325");
CONSTANT c_nohide("nohide");
CONSTANT c_pai("pai");
CONSTANT c_flow_id("flow-id");
CONSTANT c_reg_id("reg-id");
CONSTANT c_received("received");
CONSTANT c_maddr("maddr");
CONSTANT c_rport("rport");
CONSTANT c_branch("branch");
CONSTANT c_lexpires("expires");
CONSTANT c_lr("lr");
CONSTANT c_supported_list("100rel, replaces, norefersub");
CONSTANT c_100rel("100rel");
CONSTANT c_allow_events_list("refer");
CONSTANT c_eventlist("eventlist");
CONSTANT c_render("render");
CONSTANT c_allow_list("INVITE, ACK, CANCEL, BYE, REFER, PRACK, INFO, UPDATE");
CONSTANT c_tarn("tarn");
CONSTANT c_firewall_option_tag("com.nortelnetworks.firewall");
CONSTANT c_anonymous("anonymous");
CONSTANT c_anonymous_invalid("\"Anonymous\" <sip:anonymous@anonymous.invalid>");
CONSTANT c_epid("epid");

// Authentication.
CONSTANT c_digest("Digest");
CONSTANT c_ntlm("NTLM");
CONSTANT c_response("response");
CONSTANT c_nonce("nonce");
CONSTANT c_username("username");
CONSTANT c_realm("realm");
CONSTANT c_targetname("targetname");
CONSTANT c_gssapi_data("gssapi-data");
CONSTANT c_uri("uri");
CONSTANT c_qop("qop");
CONSTANT c_stale("stale");
CONSTANT c_opaque("opaque");
CONSTANT c_nextnonce("nextnonce");
CONSTANT c_cnonce("cnonce");
CONSTANT c_nonce_count("nc");
CONSTANT c_auth("auth");

// Event packages and content types.
CONSTANT c_event_mwi("message-summary");
CONSTANT c_event_dialog("dialog");
CONSTANT c_event_x_tapi("x-tapi");
CONSTANT c_event_presence("presence");
CONSTANT c_event_presence_winfo("presence.winfo");
CONSTANT c_type_dialog("application/dialog-info+xml");
CONSTANT c_type_mwi("application/simple-message-summary");
CONSTANT c_type_x_tapi("application/x-tapi");
CONSTANT c_type_x_www_form_urlencoded("application/x-www-form-urlencoded");
CONSTANT c_application_xml("text/xml");
CONSTANT c_application_sdp("application/sdp");
CONSTANT c_application_buttons("application/x-buttons");
CONSTANT c_message_sipfrag("message/sipfrag");
CONSTANT c_application_dtmf_relay("application/dtmf-relay");
CONSTANT c_multipart("multipart");
CONSTANT c_multipart_mime("multipart/mixed;boundary=");
CONSTANT c_multipart_mixed("multipart/mixed");
CONSTANT c_multipart_alternative("multipart/alternative;boundary=");
CONSTANT c_text_plain("text/plain");
CONSTANT c_text_plain_utf8("text/plain;charset=\"us-ascii\"");
CONSTANT c_text_html_utf8("text/html;charset=\"utf-8\"");
CONSTANT c_image_bmp("image/bmp");
CONSTANT c_image_png("image/png");

// Mail encodings and voicemail options.
CONSTANT c_base64("base64");
CONSTANT c_quoted_printable("quoted-printable");
CONSTANT c_7bit("7bit");
CONSTANT c_8bit("8bit");
CONSTANT c_msg("msg");
CONSTANT c_on("on");
CONSTANT c_off("off");
CONSTANT c_vmail_attach("attach");
CONSTANT c_vmail_plain("plain");
CONSTANT c_vmail_none("none");
CONSTANT c_vmail_read("read");
CONSTANT c_vmail_delete("delete");
CONSTANT c_vmail_keep("keep");

// Media.
CONSTANT c_sendrecv("sendrecv");
CONSTANT c_recvonly("recvonly");
CONSTANT c_sendonly("sendonly");
CONSTANT c_inactive("inactive");
CONSTANT c_rtpmap("rtpmap");
CONSTANT c_ptime("ptime");
CONSTANT c_telephone_event("telephone-event");
CONSTANT c_pcmu("pcmu");
CONSTANT c_pcma("pcma");
CONSTANT c_gsm("gsm");
CONSTANT c_crypto_suite_aes0("AES_CM_128_HMAC_SHA1_0");
CONSTANT c_crypto_suite_aes32("AES_CM_128_HMAC_SHA1_32");
CONSTANT c_crypto_suite_aes80("AES_CM_128_HMAC_SHA1_80");

// Prompt files.
CONSTANT c_file_ringback("$t/ringback.wav");
CONSTANT c_file_redirecting("$a/pb_hold_redirect.wav");
CONSTANT c_file_noise("$m/noise.wav");
CONSTANT c_file_moh("moh.wav");
CONSTANT c_file_dingdong("$m/dingdong.wav");
CONSTANT c_file_dongding("$m/dongding.wav");
CONSTANT mb_beep("$m/mb_beep.wav");
CONSTANT bi_charge1("$m/bi_charge1.wav");
CONSTANT bi_charge3("$m/bi_charge3.wav");
CONSTANT bi_from("$a/bi_from.wav");
CONSTANT c_press0("$a/bi_press_0.wav");
CONSTANT c_press1("$a/bi_press_1.wav");
CONSTANT c_press2("$a/bi_press_2.wav");
CONSTANT c_press3("$a/bi_press_3.wav");
CONSTANT c_press4("$a/bi_press_4.wav");
CONSTANT c_press5("$a/bi_press_5.wav");
CONSTANT c_press6("$a/bi_press_6.wav");
CONSTANT c_press7("$a/bi_press_7.wav");
CONSTANT c_press8("$a/bi_press_8.wav");
CONSTANT c_press9("$a/bi_press_9.wav");
CONSTANT c_press_pound("$a/bi_press_pound.wav");
CONSTANT c_press_star("$a/bi_press_star.wav");
CONSTANT bi_minus("$a/bi_minus.wav");
CONSTANT ex_your_credit("$a/ex_your_credit.wav");
CONSTANT bi_space("space10");
CONSTANT bi_space2("space20");
CONSTANT bi_space5("space50");
CONSTANT bi_spaceh("space5");
CONSTANT c_message_wav("message.wav");

// Files, directories and web pages.
CONSTANT c_wav(".wav");
CONSTANT c_bmp(".bmp");
CONSTANT c_recordings("recordings");
CONSTANT c_images("images");
CONSTANT c_wavein("wavein");
CONSTANT c_xcgi("x.cgi");
CONSTANT c_performance_image("performance");
CONSTANT c_click_to_dial("remote_call.htm");
CONSTANT c_pac_click_to_dial("pac_remote_call.htm");
CONSTANT c_file("file");
CONSTANT c_x_pbx_config("x-pbx-config");
CONSTANT c_provisioning("provisioning");

// Form fields and web words.
CONSTANT c_trunk("trunk");
CONSTANT c_dialplan("dialplan");
CONSTANT c_button("button");
CONSTANT c_notfound("notfound");
CONSTANT c_pickup("pickup");
CONSTANT c_presence("presence");
CONSTANT c_black("black");
CONSTANT c_white("white");
CONSTANT c_domain("domain");
CONSTANT c_search("search");
CONSTANT c_maxlen("maxlen");
CONSTANT c_user("user");
CONSTANT c_login_name("login_name");
CONSTANT c_phone("phone");
CONSTANT c_lang("lang");
CONSTANT c_date("date");
CONSTANT c_delalias("delalias");
CONSTANT c_id("id");
CONSTANT c_queue("queue");
CONSTANT c_orbit("orbit");
CONSTANT c_filename("filename");
CONSTANT c_host("host");
CONSTANT c_scheme("scheme");
CONSTANT c_ext("ext");
CONSTANT c_name("name");
CONSTANT c_all("all");
CONSTANT c_ask("ask");
CONSTANT c_reject("reject");
CONSTANT c_display("display");
CONSTANT c_custom("custom");
CONSTANT c_cmc1("cmc1");
CONSTANT c_password("password");
CONSTANT c_password_hint("password_hint");
CONSTANT c_webpass_hint("webpass_hint");
CONSTANT c_pin_hint("pin_hint");
CONSTANT c_alias_hint("alias_hint");
CONSTANT c_check_hint("check_hint");
CONSTANT c_wav_hint("wav_hint");
CONSTANT c_image_hint("image_hint");
CONSTANT c_update_hint("update_hint");
CONSTANT c_skip("skip");
CONSTANT c_max_accounts("max_accounts");
CONSTANT c_max_extensions("max_extensions");
CONSTANT c_max_calls("max_calls");
CONSTANT c_max_regs("max_regs");
CONSTANT c_dest("dest");
CONSTANT c_source("src");
CONSTANT c_selected(" selected");

// Feature words.
CONSTANT c_specify("specify");
CONSTANT c_dnd("dnd");
CONSTANT c_login("login");
CONSTANT c_record("record");
CONSTANT c_redirect("redirect");
CONSTANT c_purpose_wakeup("wakeup");
CONSTANT c_purpose_callback("callback");
CONSTANT c_mwi("mwi");

// Single characters.
CONSTANT c_star("*");
CONSTANT c_pound("#");
CONSTANT c_plus("+");
CONSTANT c_minus("-");
CONSTANT c_fslash("/");
CONSTANT c_bslash("\\");
