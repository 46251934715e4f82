#include "foundation/constants.h"

namespace {
const char ipv6_loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
}  // namespace

// Transports, URI schemes and addresses.
const str c_udp("udp");
const str c_tcp("tcp");
const str c_tls("tls");
const str c_sip("sip");
const str c_sips("sips");
const str c_http("http");
const str c_https("https");
const str c_soap("soap");
const str c_soaps("soaps");
const str c_ip("ip");
const str c_sipc("sip:");
const str c_telc("+");
const str c_transport("transport");
const str c_transporte(";transport=");
const str c_http_css("http://");
const str c_https_css("https://");
const str c_tftp("tftp");
const str c_tftps("tftp/");
const str c_localhost("localhost");
const str c_trunk_loopback("lo");
const str c_rtp("rtp");
const str c_multicast("multicast");

// Address bytes.
const str c_0_0_0_0(char(0), 4);
const str c_127_0_0_1(char(127), char(0), char(0), char(1));
const str c_0000000000000000(char(0), 16);
const str c_0000000000000001(ipv6_loopback, 16);
const str c_00000000(char(0), 8);
const str c_public_ip_adr(char(8), char(8), char(8), char(8));

// Request methods.
const str c_register("REGISTER");
const str c_post("POST");
const str c_get("GET");
const str c_put("PUT");

// Languages and registration policies.
const str lang_en("en");
const str lang_de("de");
const str lang_empty_str("{}");
const str policy_always("always");
const str policy_challenge("challenge");

// Call types.
const str c_type_mailbox("mailbox");
const str c_type_attendant("attendant");
const str c_type_caller("caller");
const str c_type_extcall("extcall");
const str c_type_hunt("hunt");
const str c_type_acd("acd");
const str c_type_hoot("hoot");
const str c_type_orbit("orbit");
const str c_type_conference("conference");
const str c_type_starcode("starcode");
const str c_type_srvflag("srvflag");
const str c_type_ivrnode("ivrnode");
const str c_type_click2dial("click2dial");

// Call states.
const str c_idle("idle");
const str c_ringback("ringback");
const str c_alerting("alerting");
const str c_connected("connected");
const str c_terminated("terminated");
const str c_onhold("onhold");
const str c_holding("holding");
const str c_park("park");
const str c_seized("seized");
const str c_barge("barge");
const str c_teach("teach");
const str c_listen("listen");

// Reason phrases.
const str c_trying("Trying");
const str c_ringing("Ringing");
const str c_session_progress("Session Progress");
const str c_ok("Ok");
const str c_accepted("Accepted");
const str c_request_terminated("Request Terminated");
const str c_busy("Busy Here");
const str c_permission_denied("Permission Denied");
const str c_authentication_required("Authentication Required");
const str c_not_found("Not Found");
const str c_unspecified_error("Unspecified Error");
const str c_not_available("Not Available");
const str c_too_many_registrations("Too many registrations");
const str c_bad_event("Bad Event");
const str c_not_possible("Registration Not Possible");
const str c_line_unavailable("Line Unavailable");
const str c_service_unavailable("Service Unavailable");
const str c_forbidden("Forbidden");
const str c_unauthorized("Unauthorized");
const str c_temporarily_unavailable("Temporarily Unavailable");
const str c_request_timeout("Request Timeout");
const str c_not_supported("Not Implemented");
const str c_does_not_exist("Call/Transaction Does Not Exist");
const str c_loop_detected("Loop Detected");
const str c_unsupported_media("Unsupported Media Type");
const str c_already_exists("Already Exists");
const str c_black_listed("Black listed Number");

// Header names.
const str c_from("From");
const str c_to("To");
const str c_call_id("Call-Id");
const str c_cseq("CSeq");
const str c_content_type("Content-Type");
const str c_content_length("Content-Length");
const str c_mime_version("MIME-Version");
const str c_contact("Contact");
const str c_expires("Expires");
const str c_route("Route");
const str c_record_route("Record-Route");
const str c_via("Via");
const str c_max_forwards("Max-Forwards");
const str c_user_agent("User-Agent");
const str c_alert_info("Alert-Info");
const str c_call_info("Call-Info");
const str c_subscription_state("Subscription-State");
const str c_remote_party_id("Remote-Party-ID");
const str c_hprivacy("Privacy");
const str c_reason("Reason");
const str c_preferred_identity("P-Preferred-Identity");
const str c_asserted_identity("P-Asserted-Identity");
const str c_charging_vector("P-Charging-Vector");
const str c_sip_etag("SIP-ETag");
const str c_www_authenticate("WWW-Authenticate");
const str c_authorization("Authorization");
const str c_proxy_authenticate("Proxy-Authenticate");
const str c_proxy_authorization("Proxy-Authorization");
const str c_authentication_info("Authentication-Info");
const str c_refer_to("Refer-To");
const str c_proxy_require("Proxy-Require");
const str c_warning("Warning");
const str c_event("Event");
const str c_supported("Supported");
const str c_require("Require");
const str c_rack("RAck");
const str c_rseq("RSeq");
const str c_allow_events("Allow-Events");
const str c_retry_after("Retry-After");
const str c_diversion("Diversion");
const str c_related_call("Related-Call-ID");
const str c_allow("Allow");
const str c_content_disposition("Content-Disposition");
const str c_accept("Accept");
const str c_replaces("Replaces");

// Compact header names.
const str c_f("f");
const str c_t("t");
const str c_i("i");
const str c_c("c");
const str c_l("l");
const str c_m("m");
const str c_v("v");

// Header parameters and values.
const str c_subscription_state_active("active;expires=");
const str c_subscription_state_terminated("terminated;reason=noresource");
const str c_party("party");
const str c_party_called("called");
const str c_party_calling("calling");
const str c_screen("screen");
const str c_screen_yes("yes");
const str c_privacy("privacy");
const str c_privacy_full("full");
const str c_rpi("rpi");
const str c_rfc3325("rfc3325");
const str c_nohide("nohide");
const str c_pai("pai");
const str c_flow_id("flow-id");
const str c_reg_id("reg-id");
const str c_received("received");
const str c_maddr("maddr");
const str c_rport("rport");
const str c_branch("branch");
const str c_lexpires("expires");
const str c_lr("lr");
const str c_supported_list("100rel, replaces, norefersub");
const str c_100rel("100rel");
const str c_allow_events_list("refer");
const str c_eventlist("eventlist");
const str c_render("render");
const str c_allow_list("INVITE, ACK, CANCEL, BYE, REFER, PRACK, INFO, UPDATE");
const str c_tarn("tarn");
const str c_firewall_option_tag("com.nortelnetworks.firewall");
const str c_anonymous("anonymous");
const str c_anonymous_invalid("\"Anonymous\" <sip:anonymous@anonymous.invalid>");
const str c_epid("epid");

// Authentication.
const str c_digest("Digest");
const str c_ntlm("NTLM");
const str c_response("response");
const str c_nonce("nonce");
const str c_username("username");
const str c_realm("realm");
const str c_targetname("targetname");
const str c_gssapi_data("gssapi-data");
const str c_uri("uri");
const str c_qop("qop");
const str c_stale("stale");
const str c_opaque("opaque");
const str c_nextnonce("nextnonce");
const str c_cnonce("cnonce");
const str c_nonce_count("nc");
const str c_auth("auth");

// Event packages and content types.
const str c_event_mwi("message-summary");
const str c_event_dialog("dialog");
const str c_event_x_tapi("x-tapi");
const str c_event_presence("presence");
const str c_event_presence_winfo("presence.winfo");
const str c_type_dialog("application/dialog-info+xml");
const str c_type_mwi("application/simple-message-summary");
const str c_type_x_tapi("application/x-tapi");
const str c_type_x_www_form_urlencoded("application/x-www-form-urlencoded");
const str c_application_xml("text/xml");
const str c_application_sdp("application/sdp");
const str c_application_buttons("application/x-buttons");
const str c_message_sipfrag("message/sipfrag");
const str c_application_dtmf_relay("application/dtmf-relay");
const str c_multipart("multipart");
const str c_multipart_mime("multipart/mixed;boundary=");
const str c_multipart_mixed("multipart/mixed");
const str c_multipart_alternative("multipart/alternative;boundary=");
const str c_text_plain("text/plain");
const str c_text_plain_utf8("text/plain;charset=\"us-ascii\"");
const str c_text_html_utf8("text/html;charset=\"utf-8\"");
const str c_image_bmp("image/bmp");
const str c_image_png("image/png");

// Mail encodings and voicemail options.
const str c_base64("base64");
const str c_quoted_printable("quoted-printable");
const str c_7bit("7bit");
const str c_8bit("8bit");
const str c_msg("msg");
const str c_on("on");
const str c_off("off");
const str c_vmail_attach("attach");
const str c_vmail_plain("plain");
const str c_vmail_none("none");
const str c_vmail_read("read");
const str c_vmail_delete("delete");
const str c_vmail_keep("keep");

// Media.
const str c_sendrecv("sendrecv");
const str c_recvonly("recvonly");
const str c_sendonly("sendonly");
const str c_inactive("inactive");
const str c_rtpmap("rtpmap");
const str c_ptime("ptime");
const str c_telephone_event("telephone-event");
const str c_pcmu("pcmu");
const str c_pcma("pcma");
const str c_gsm("gsm");
const str c_crypto_suite_aes0("AES_CM_128_HMAC_SHA1_0");
const str c_crypto_suite_aes32("AES_CM_128_HMAC_SHA1_32");
const str c_crypto_suite_aes80("AES_CM_128_HMAC_SHA1_80");

// Prompt files.
const str c_file_ringback("$t/ringback.wav");
const str c_file_redirecting("$a/pb_hold_redirect.wav");
const str c_file_noise("$m/noise.wav");
const str c_file_moh("moh.wav");
const str c_file_dingdong("$m/dingdong.wav");
const str c_file_dongding("$m/dongding.wav");
const str mb_beep("$m/mb_beep.wav");
const str bi_charge1("$m/bi_charge1.wav");
const str bi_charge3("$m/bi_charge3.wav");
const str bi_from("$a/bi_from.wav");
const str c_press0("$a/bi_press_0.wav");
const str c_press1("$a/bi_press_1.wav");
const str c_press2("$a/bi_press_2.wav");
const str c_press3("$a/bi_press_3.wav");
const str c_press4("$a/bi_press_4.wav");
const str c_press5("$a/bi_press_5.wav");
const str c_press6("$a/bi_press_6.wav");
const str c_press7("$a/bi_press_7.wav");
const str c_press8("$a/bi_press_8.wav");
const str c_press9("$a/bi_press_9.wav");
const str c_press_pound("$a/bi_press_pound.wav");
const str c_press_star("$a/bi_press_star.wav");
const str bi_minus("$a/bi_minus.wav");
const str ex_your_credit("$a/ex_your_credit.wav");
const str bi_space("space10");
const str bi_space2("space20");
const str bi_space5("space50");
const str bi_spaceh("space5");
const str c_message_wav("message.wav");

// Files, directories and web pages.
const str c_wav(".wav");
const str c_bmp(".bmp");
const str c_recordings("recordings");
const str c_images("images");
const str c_wavein("wavein");
const str c_xcgi("x.cgi");
const str c_performance_image("performance");
const str c_click_to_dial("remote_call.htm");
const str c_pac_click_to_dial("pac_remote_call.htm");
const str c_file("file");
const str c_x_pbx_config("x-pbx-config");
const str c_provisioning("provisioning");

// Form fields and web words.
const str c_trunk("trunk");
const str c_dialplan("dialplan");
const str c_button("button");
const str c_notfound("notfound");
const str c_pickup("pickup");
const str c_presence("presence");
const str c_black("black");
const str c_white("white");
const str c_domain("domain");
const str c_search("search");
const str c_maxlen("maxlen");
const str c_user("user");
const str c_login_name("login_name");
const str c_phone("phone");
const str c_lang("lang");
const str c_date("date");
const str c_delalias("delalias");
const str c_id("id");
const str c_queue("queue");
const str c_orbit("orbit");
const str c_filename("filename");
const str c_host("host");
const str c_scheme("scheme");
const str c_ext("ext");
const str c_name("name");
const str c_all("all");
const str c_ask("ask");
const str c_reject("reject");
const str c_display("display");
const str c_custom("custom");
const str c_cmc1("cmc1");
const str c_password("password");
const str c_password_hint("password_hint");
const str c_webpass_hint("webpass_hint");
const str c_pin_hint("pin_hint");
const str c_alias_hint("alias_hint");
const str c_check_hint("check_hint");
const str c_wav_hint("wav_hint");
const str c_image_hint("image_hint");
const str c_update_hint("update_hint");
const str c_skip("skip");
const str c_max_accounts("max_accounts");
const str c_max_extensions("max_extensions");
const str c_max_calls("max_calls");
const str c_max_regs("max_regs");
const str c_dest("dest");
const str c_source("src");
const str c_selected(" selected");

// Feature words.
const str c_specify("specify");
const str c_dnd("dnd");
const str c_login("login");
const str c_record("record");
const str c_redirect("redirect");
const str c_purpose_wakeup("wakeup");
const str c_purpose_callback("callback");
const str c_mwi("mwi");

// Single characters.
const str c_star("*");
const str c_pound("#");
const str c_plus("+");
const str c_minus("-");
const str c_fslash("/");
const str c_bslash("\\");
