#include "config/schema.h"

#include "foundation/log.h"

table domains(true);
table domain_alias(true);
table users(true);
table user_alias(true);
table extensions(true);
table macs(false);
table attendants(true);
table autocallback(false);
table callingcards(true);
table hunts(true);
table hoots(true);
table srvflags(true);
table ivrnodes(true);
table acds(true);
table conferences(true);
table schedules(true);
table wipers(true);
table registrations(true, true);
table regidx(false);
table dial_plan(true);
table dial_plan_entry(true);
table calls(false);
table cdr(true);
table adrbook(true);
table messages(true);
table trunks(true);
table rates(true);
table colines(true);
table lamps(false);
table mohs(true);
table button_lists(true);
table buttons(true);
table pnp_parms(true);
table accesslist(true);
table email_templates(true);
table empty_table(false);

const str t_domains("domains");
const str t_domain_alias("domain_alias");
const str t_users("users");
const str t_user_alias("user_alias");
const str t_extensions("extensions");
const str t_macs("macs");
const str t_attendants("attendants");
const str t_autocallback("autocallback");
const str t_callingcards("callingcards");
const str t_hunts("hunts");
const str t_hoots("hoots");
const str t_srvflags("srvflags");
const str t_ivrnodes("ivrnodes");
const str t_acds("acds");
const str t_conferences("conferences");
const str t_schedules("schedules");
const str t_wipers("wipers");
const str t_registrations("registrations");
const str t_regidx("regidx");
const str t_dial_plan("dial_plan");
const str t_dial_plan_entry("dial_plan_entry");
const str t_calls("calls");
const str t_cdr("cdr");
const str t_adrbook("adrbook");
const str t_messages("messages");
const str t_trunks("trunks");
const str t_rates("rates");
const str t_colines("colines");
const str t_lamps("lamps");
const str t_mohs("mohs");
const str t_button_lists("button_lists");
const str t_buttons("buttons");
const str t_pnp_parms("pnp_parms");
const str t_accesslist("accesslist");
const str t_email_templates("email_templates");

const str col_active("active");
const str col_active_calls("active_calls");
const str col_add_adr("add_adr");
const str col_add_cmc("add_cmc");
const str col_admin("admin");
const str col_adr("adr");
const str col_agent("agent");
const str col_agent_login("agent_login");
const str col_agents("agents");
const str col_algorithm("algorithm");
const str col_alias("alias");
const str col_allow_ext("allow_ext");
const str col_analog("analog");
const str col_ani("ani");
const str col_anonymous("anonymous");
const str col_area_code("area_code");
const str col_auth_adr("auth_adr");
const str col_autodial("autodial");
const str col_avail("avail");
const str col_balthres("balthres");
const str col_barge("barge");
const str col_block_cid("block_cid");
const str col_buddies("buddies");
const str col_buttons("buttons");
const str col_ca("ca");
const str col_call("call");
const str col_call_redial("call_redial");
const str col_call_return("call_return");
const str col_callback("callback");
const str col_callid("callid");
const str col_camp_enabled("camp_enabled");
const str col_canon("canon");
const str col_cc("cc");
const str col_cdr_adr("cdr_adr");
const str col_cdr_callid("cdr_callid");
const str col_cdr_dest("cdr_dest");
const str col_cdrstat("cdrstat");
const str col_cell("cell");
const str col_cell_acd("cell_acd");
const str col_cell_conn("cell_conn");
const str col_cell_dis("cell_dis");
const str col_cell_hunt("cell_hunt");
const str col_cell_mwi("cell_mwi");
const str col_cell_night("cell_night");
const str col_cell_time("cell_time");
const str col_cfa("cfa");
const str col_cfb("cfb");
const str col_cfd("cfd");
const str col_cfn("cfn");
const str col_cfn_timeout("cfn_timeout");
const str col_cfr("cfr");
const str col_charge_beep("charge_beep");
const str col_clip("clip");
const str col_cmc("cmc");
const str col_cn("cn");
const str col_code_0("code_0");
const str col_code_1("code_1");
const str col_code_2("code_2");
const str col_code_3("code_3");
const str col_code_4("code_4");
const str col_code_5("code_5");
const str col_code_6("code_6");
const str col_code_7("code_7");
const str col_code_8("code_8");
const str col_code_9("code_9");
const str col_code_agent_login("code_agent_login");
const str col_code_agent_logout("code_agent_logout");
const str col_code_banod("code_banod");
const str col_code_banoe("code_banoe");
const str col_code_barge("code_barge");
const str col_code_bcidd("code_bcidd");
const str col_code_bcide("code_bcide");
const str col_code_black("code_black");
const str col_code_callcell("code_callcell");
const str col_code_cfaa("code_cfaa");
const str col_code_cfad("code_cfad");
const str col_code_cfae("code_cfae");
const str col_code_cfbd("code_cfbd");
const str col_code_cfbe("code_cfbe");
const str col_code_cfnd("code_cfnd");
const str col_code_cfne("code_cfne");
const str col_code_cfr("code_cfr");
const str col_code_clrvm("code_clrvm");
const str col_code_connect("code_connect");
const str col_code_credit("code_credit");
const str col_code_dndd("code_dndd");
const str col_code_dnde("code_dnde");
const str col_code_govm("code_govm");
const str col_code_intercom("code_intercom");
const str col_code_listen("code_listen");
const str col_code_page("code_page");
const str col_code_park("code_park");
const str col_code_pickup("code_pickup");
const str col_code_rec("code_rec");
const str col_code_redial("code_redial");
const str col_code_retrieve("code_retrieve");
const str col_code_return("code_return");
const str col_code_seize("code_seize");
const str col_code_teach("code_teach");
const str col_code_trace("code_trace");
const str col_code_transfer("code_transfer");
const str col_code_unseize("code_unseize");
const str col_code_vmd("code_vmd");
const str col_code_vme("code_vme");
const str col_code_wakeup("code_wakeup");
const str col_code_white("code_white");
const str col_codec("codec");
const str col_codec_lock("codec_lock");
const str col_codecs("codecs");
const str col_comment("comment");
const str col_completion("completion");
const str col_consym("consym");
const str col_contact("contact");
const str col_content("content");
const str col_context("context");
const str col_contyp("contyp");
const str col_cost("cost");
const str col_country_code("country_code");
const str col_credit("credit");
const str col_cs("cs");
const str col_d("d");
const str col_date("date");
const str col_default_dialplan("default_dialplan");
const str col_delay("delay");
const str col_dh("dh");
const str col_dial_extension("dial_extension");
const str col_dial_plan("dial_plan");
const str col_dialog_state("dialog_state");
const str col_dialog_subscribe("dialog_subscribe");
const str col_dialog_version("dialog_version");
const str col_dir("dir");
const str col_disa_cid("disa_cid");
const str col_display("display");
const str col_display_name("display_name");
const str col_display_number("display_number");
const str col_distribution("distribution");
const str col_disturb("disturb");
const str col_diversion("diversion");
const str col_dnd("dnd");
const str col_domain("domain");
const str col_dp("dp");
const str col_dr("dr");
const str col_dt("dt");
const str col_dtmf("dtmf");
const str col_duration("duration");
const str col_dv("dv");
const str col_dw("dw");
const str col_e911("e911");
const str col_eani("eani");
const str col_edest("edest");
const str col_email_address("email_address");
const str col_email_all("email_all");
const str col_email_cdr("email_cdr");
const str col_email_from("email_from");
const str col_email_missed("email_missed");
const str col_email_pass("email_pass");
const str col_email_smtp("email_smtp");
const str col_email_status("email_status");
const str col_email_user("email_user");
const str col_email_vmail("email_vmail");
const str col_emails("emails");
const str col_end("end");
const str col_epid("epid");
const str col_escagents("escagents");
const str col_esctime("esctime");
const str col_event("event");
const str col_excluded("excluded");
const str col_expires("expires");
const str col_ext("ext");
const str col_extension("extension");
const str col_f("f");
const str col_failover("failover");
const str col_file("file");
const str col_filename("filename");
const str col_first("first");
const str col_first_lang("first_lang");
const str col_first_name("first_name");
const str col_flag("flag");
const str col_fri("fri");
const str col_from("from");
const str col_from_header("from_header");
const str col_from_style("from_style");
const str col_from_user("from_user");
const str col_ft("ft");
const str col_fu("fu");
const str col_fuser("fuser");
const str col_gap_time("gap_time");
const str col_glob("glob");
const str col_global("global");
const str col_hangup("hangup");
const str col_holiday("holiday");
const str col_hours_fri("hours_fri");
const str col_hours_holiday("hours_holiday");
const str col_hours_mon("hours_mon");
const str col_hours_sat("hours_sat");
const str col_hours_sun("hours_sun");
const str col_hours_thu("hours_thu");
const str col_hours_tue("hours_tue");
const str col_hours_wed("hours_wed");
const str col_hs("hs");
const str col_icid("icid");
const str col_id("id");
const str col_im("im");
const str col_info("info");
const str col_input_0("input_0");
const str col_input_1("input_1");
const str col_input_2("input_2");
const str col_input_3("input_3");
const str col_input_4("input_4");
const str col_input_5("input_5");
const str col_input_6("input_6");
const str col_input_7("input_7");
const str col_input_8("input_8");
const str col_input_9("input_9");
const str col_instance("instance");
const str col_intern("intern");
const str col_intro("intro");
const str col_iu("iu");
const str col_ivr_files("ivr_files");
const str col_ivr_state("ivr_state");
const str col_ivr_user("ivr_user");
const str col_ivr_var1("ivr_var1");
const str col_ivr_var2("ivr_var2");
const str col_ivr_var3("ivr_var3");
const str col_ivr_var4("ivr_var4");
const str col_ivr_var5("ivr_var5");
const str col_ivr_var6("ivr_var6");
const str col_jump("jump");
const str col_key0("key0");
const str col_key1("key1");
const str col_key2("key2");
const str col_key3("key3");
const str col_key4("key4");
const str col_key5("key5");
const str col_key6("key6");
const str col_key7("key7");
const str col_key8("key8");
const str col_key9("key9");
const str col_l("l");
const str col_lang("lang");
const str col_lang_audio("lang_audio");
const str col_lang_tones("lang_tones");
const str col_lang_web("lang_web");
const str col_language("language");
const str col_last("last");
const str col_last_cmc("last_cmc");
const str col_last_state("last_state");
const str col_length("length");
const str col_line("line");
const str col_lines("lines");
const str col_listen("listen");
const str col_listener("listener");
const str col_log_register("log_register");
const str col_login_stat("login_stat");
const str col_loop("loop");
const str col_mac("mac");
const str col_mailbox_access("mailbox_access");
const str col_mailbox_call("mailbox_call");
const str col_mailbox_escape("mailbox_escape");
const str col_manager("manager");
const str col_mask("mask");
const str col_match("match");
const str col_match_from("match_from");
const str col_match_to("match_to");
const str col_max_accounts("max_accounts");
const str col_max_calls("max_calls");
const str col_max_extensions("max_extensions");
const str col_max_mb_duration("max_mb_duration");
const str col_max_regs("max_regs");
const str col_mb_enable("mb_enable");
const str col_mb_enter_pin("mb_enter_pin");
const str col_mb_pin("mb_pin");
const str col_mb_pinsize("mb_pinsize");
const str col_mb_prefix("mb_prefix");
const str col_mb_size("mb_size");
const str col_mb_timeout("mb_timeout");
const str col_melody("melody");
const str col_min_digits("min_digits");
const str col_minor("minor");
const str col_minstaff("minstaff");
const str col_mode("mode");
const str col_moderator("moderator");
const str col_moh("moh");
const str col_mon("mon");
const str col_mpin("mpin");
const str col_mwi("mwi");
const str col_name("name");
const str col_name_trigger("name_trigger");
const str col_name_use("name_use");
const str col_new("new");
const str col_night("night");
const str col_num_id("num_id");
const str col_number("number");
const str col_oext("oext");
const str col_operator("operator");
const str col_orbits("orbits");
const str col_outbound_proxy("outbound_proxy");
const str col_pacusers("pacusers");
const str col_param1("param1");
const str col_param2("param2");
const str col_param3("param3");
const str col_parameter("parameter");
const str col_park_reminder("park_reminder");
const str col_password("password");
const str col_pattern("pattern");
const str col_pbody("pbody");
const str col_period("period");
const str col_perm("perm");
const str col_personal("personal");
const str col_personal_greetings("personal_greetings");
const str col_pickups("pickups");
const str col_picom("picom");
const str col_picture("picture");
const str col_pin("pin");
const str col_policy("policy");
const str col_predir("predir");
const str col_preference("preference");
const str col_prefix("prefix");
const str col_presence("presence");
const str col_price("price");
const str col_priority("priority");
const str col_privacy("privacy");
const str col_profile("profile");
const str col_prompt_0("prompt_0");
const str col_prompt_1("prompt_1");
const str col_prompt_2("prompt_2");
const str col_prompt_3("prompt_3");
const str col_prompt_4("prompt_4");
const str col_prompt_5("prompt_5");
const str col_prompt_6("prompt_6");
const str col_prompt_7("prompt_7");
const str col_prompt_8("prompt_8");
const str col_prompt_9("prompt_9");
const str col_prov_pass("prov_pass");
const str col_ptag("ptag");
const str col_ptype("ptype");
const str col_rc("rc");
const str col_rd("rd");
const str col_rec("rec");
const str col_rec_911("rec_911");
const str col_rec_acd("rec_acd");
const str col_rec_extension("rec_extension");
const str col_rec_external("rec_external");
const str col_rec_hunt("rec_hunt");
const str col_rec_internal("rec_internal");
const str col_record("record");
const str col_record_annoucement("record_annoucement");
const str col_record_code("record_code");
const str col_record_end("record_end");
const str col_record_ext("record_ext");
const str col_record_start("record_start");
const str col_recover_time("recover_time");
const str col_redirect("redirect");
const str col_reference("reference");
const str col_reg("reg");
const str col_reg_account("reg_account");
const str col_reg_display("reg_display");
const str col_reg_keep("reg_keep");
const str col_reg_pass("reg_pass");
const str col_reg_registrar("reg_registrar");
const str col_reg_user("reg_user");
const str col_remote_party("remote_party");
const str col_replacement("replacement");
const str col_request_timeout("request_timeout");
const str col_require("require");
const str col_reset_block_cid("reset_block_cid");
const str col_reset_dnd("reset_dnd");
const str col_reset_hot("reset_hot");
const str col_rf("rf");
const str col_rfcrtp("rfcrtp");
const str col_ring180("ring180");
const str col_ringback("ringback");
const str col_rp("rp");
const str col_sat("sat");
const str col_sd("sd");
const str col_se("se");
const str col_second_lang("second_lang");
const str col_secure("secure");
const str col_send_email("send_email");
const str col_seven_digits("seven_digits");
const str col_sf("sf");
const str col_showacd("showacd");
const str col_sl("sl");
const str col_soap_agent("soap_agent");
const str col_soap_extcall("soap_extcall");
const str col_soap_uri("soap_uri");
const str col_soap_welcome("soap_welcome");
const str col_sound("sound");
const str col_source("source");
const str col_speed("speed");
const str col_speed_limit("speed_limit");
const str col_sr("sr");
const str col_src("src");
const str col_ss("ss");
const str col_st("st");
const str col_st1_dur("st1_dur");
const str col_st1_ext("st1_ext");
const str col_st2_dur("st2_dur");
const str col_st2_ext("st2_ext");
const str col_st3_dur("st3_dur");
const str col_st3_ext("st3_ext");
const str col_st4_ext("st4_ext");
const str col_start("start");
const str col_stat0("stat0");
const str col_stat1("stat1");
const str col_state("state");
const str col_status("status");
const str col_stun("stun");
const str col_string("string");
const str col_sun("sun");
const str col_t("t");
const str col_tap("tap");
const str col_tapi("tapi");
const str col_teach("teach");
const str col_tel("tel");
const str col_thu("thu");
const str col_timeout("timeout");
const str col_to("to");
const str col_to_style("to_style");
const str col_tp("tp");
const str col_trunk("trunk");
const str col_trunk_by_domain("trunk_by_domain");
const str col_trust_callerid("trust_callerid");
const str col_trusted("trusted");
const str col_ts("ts");
const str col_tt("tt");
const str col_tu("tu");
const str col_tue("tue");
const str col_tuser("tuser");
const str col_type("type");
const str col_tz("tz");
const str col_ua_type("ua_type");
const str col_upfront("upfront");
const str col_upin("upin");
const str col_urgent("urgent");
const str col_usage("usage");
const str col_use_epid("use_epid");
const str col_use_uuid("use_uuid");
const str col_user("user");
const str col_user_agent("user_agent");
const str col_uuid("uuid");
const str col_value("value");
const str col_vendor("vendor");
const str col_verify("verify");
const str col_vm_indicator("vm_indicator");
const str col_vmail_option("vmail_option");
const str col_voicemail("voicemail");
const str col_wait_dest("wait_dest");
const str col_wait_time("wait_time");
const str col_wakeup("wakeup");
const str col_wavfile("wavfile");
const str col_wavfile0("wavfile0");
const str col_wavfile1("wavfile1");
const str col_wavfile2("wavfile2");
const str col_wavfile3("wavfile3");
const str col_wavfile4("wavfile4");
const str col_wavfile5("wavfile5");
const str col_wavfile6("wavfile6");
const str col_wavfile7("wavfile7");
const str col_wavfile8("wavfile8");
const str col_wavfile9("wavfile9");
const str col_wc1("wc1");
const str col_wc2("wc2");
const str col_wc3("wc3");
const str col_wc4("wc4");
const str col_wc5("wc5");
const str col_web_pass("web_pass");
const str col_wed("wed");
const str col_wf1("wf1");
const str col_wf2("wf2");
const str col_wf3("wf3");
const str col_wf4("wf4");
const str col_wf5("wf5");
const str col_www("www");
const str col_y("y");

const str c_trunk_gateway("gateway");
const str c_trunk_register("register");
const str c_priority_911("911");
const str c_cdr_sql("sql");

namespace {

struct column_def {
  const str* name;
  bool indexed;
};

const column_def domains_columns[] = {{&col_name, true},
                                      {&col_display, false},
                                      {&col_cfn_timeout, false},
                                      {&col_mb_timeout, false},
                                      {&col_mb_size, false},
                                      {&col_mb_pinsize, false},
                                      {&col_mb_enter_pin, false},
                                      {&col_trust_callerid, false},
                                      {&col_disa_cid, false},
                                      {&col_mb_prefix, false},
                                      {&col_max_mb_duration, false},
                                      {&col_code_park, false},
                                      {&col_code_retrieve, false},
                                      {&col_code_pickup, false},
                                      {&col_code_connect, false},
                                      {&col_code_return, false},
                                      {&col_code_redial, false},
                                      {&col_code_cfr, false},
                                      {&col_code_cfaa, false},
                                      {&col_code_cfae, false},
                                      {&col_code_cfad, false},
                                      {&col_code_cfbe, false},
                                      {&col_code_cfbd, false},
                                      {&col_code_cfne, false},
                                      {&col_code_cfnd, false},
                                      {&col_code_bcide, false},
                                      {&col_code_bcidd, false},
                                      {&col_code_banoe, false},
                                      {&col_code_banod, false},
                                      {&col_code_dnde, false},
                                      {&col_code_dndd, false},
                                      {&col_code_agent_login, false},
                                      {&col_code_agent_logout, false},
                                      {&col_code_clrvm, false},
                                      {&col_code_intercom, false},
                                      {&col_code_govm, false},
                                      {&col_code_rec, false},
                                      {&col_code_transfer, false},
                                      {&col_code_trace, false},
                                      {&col_code_vme, false},
                                      {&col_code_vmd, false},
                                      {&col_code_barge, false},
                                      {&col_code_listen, false},
                                      {&col_code_teach, false},
                                      {&col_code_white, false},
                                      {&col_code_black, false},
                                      {&col_code_page, false},
                                      {&col_code_seize, false},
                                      {&col_code_unseize, false},
                                      {&col_code_callcell, false},
                                      {&col_code_wakeup, false},
                                      {&col_code_credit, false},
                                      {&col_email_from, false},
                                      {&col_email_user, false},
                                      {&col_email_pass, false},
                                      {&col_email_smtp, false},
                                      {&col_email_cdr, false},
                                      {&col_default_dialplan, false},
                                      {&col_max_accounts, false},
                                      {&col_max_extensions, false},
                                      {&col_max_calls, false},
                                      {&col_mailbox_escape, false},
                                      {&col_record_annoucement, false},
                                      {&col_soap_extcall, false},
                                      {&col_lang_audio, false},
                                      {&col_lang_tones, false},
                                      {&col_moh, false},
                                      {&col_tz, false},
                                      {&col_dp, false},
                                      {&col_country_code, false},
                                      {&col_area_code, false},
                                      {&col_lang_web, false},
                                      {&col_voicemail, false},
                                      {&col_from_style, false},
                                      {&col_to_style, false},
                                      {&col_canon, false},
                                      {&col_park_reminder, false},
                                      {&col_e911, false},
                                      {&col_rec_hunt, false},
                                      {&col_rec_acd, false},
                                      {&col_rec_extension, false},
                                      {&col_rec_internal, false},
                                      {&col_rec_external, false},
                                      {&col_rec_911, false},
                                      {&col_reset_dnd, false},
                                      {&col_reset_hot, false},
                                      {&col_reset_block_cid, false},
                                      {&col_camp_enabled, false},
                                      {&col_last_cmc, false},
                                      {&col_mailbox_call, false},
                                      {&col_record_start, false},
                                      {&col_record_end, false},
                                      {&col_prov_pass, false},
                                      {&col_charge_beep, false},
                                      {&col_cdr_adr, false},
                                      {&col_ani, false},
                                      {&col_max_regs, false},
                                      {&col_credit, false},
                                      {&col_seven_digits, false}};
const column_def domain_alias_columns[] = {{&col_domain, true},
                                           {&col_name, false}};
const column_def users_columns[] = {{&col_alias, false},
                                    {&col_domain, true},
                                    {&col_type, true},
                                    {&col_id, true},
                                    {&col_dialog_state, false},
                                    {&col_dialog_version, false},
                                    {&col_dialog_subscribe, false},
                                    {&col_dial_plan, false},
                                    {&col_param1, false},
                                    {&col_param2, false},
                                    {&col_param3, false},
                                    {&col_epid, true},
                                    {&col_ani, false},
                                    {&col_email_cdr, false},
                                    {&col_credit, false}};
const column_def user_alias_columns[] = {{&col_user, true},
                                         {&col_domain, true},
                                         {&col_name, true},
                                         {&col_display, false}};
const column_def extensions_columns[] = {{&col_password, false},
                                         {&col_web_pass, false},
                                         {&col_admin, false},
                                         {&col_dial_plan, false},
                                         {&col_first_name, false},
                                         {&col_display_name, false},
                                         {&col_auth_adr, false},
                                         {&col_mb_enable, false},
                                         {&col_mb_timeout, false},
                                         {&col_mb_pin, false},
                                         {&col_mb_size, false},
                                         {&col_email_address, false},
                                         {&col_email_vmail, false},
                                         {&col_vmail_option, false},
                                         {&col_email_missed, false},
                                         {&col_email_all, false},
                                         {&col_email_status, false},
                                         {&col_block_cid, false},
                                         {&col_anonymous, false},
                                         {&col_cfr, true},
                                         {&col_cfa, false},
                                         {&col_cfb, false},
                                         {&col_cfn, false},
                                         {&col_cfn_timeout, false},
                                         {&col_cfd, false},
                                         {&col_dnd, false},
                                         {&col_agent_login, false},
                                         {&col_login_stat, false},
                                         {&col_vm_indicator, false},
                                         {&col_ua_type, false},
                                         {&col_mwi, false},
                                         {&col_name_use, false},
                                         {&col_personal, false},
                                         {&col_personal_greetings, false},
                                         {&col_call_return, false},
                                         {&col_call_redial, false},
                                         {&col_mac, true},
                                         {&col_mailbox_access, false},
                                         {&col_barge, false},
                                         {&col_listen, false},
                                         {&col_teach, false},
                                         {&col_disturb, false},
                                         {&col_picom, false},
                                         {&col_predir, false},
                                         {&col_log_register, false},
                                         {&col_rec_extension, false},
                                         {&col_rec_internal, false},
                                         {&col_rec_external, false},
                                         {&col_rec_911, false},
                                         {&col_avail, false},
                                         {&col_pbody, false},
                                         {&col_ptag, false},
                                         {&col_ptype, false},
                                         {&col_tz, false},
                                         {&col_lang_web, false},
                                         {&col_lang_audio, false},
                                         {&col_buddies, false},
                                         {&col_presence, false},
                                         {&col_lines, false},
                                         {&col_cell, true},
                                         {&col_cell_dis, false},
                                         {&col_cell_mwi, false},
                                         {&col_cell_time, false},
                                         {&col_cell_night, false},
                                         {&col_cell_hunt, false},
                                         {&col_cell_acd, false},
                                         {&col_cell_conn, false},
                                         {&col_hours_mon, false},
                                         {&col_hours_tue, false},
                                         {&col_hours_wed, false},
                                         {&col_hours_thu, false},
                                         {&col_hours_fri, false},
                                         {&col_hours_sat, false},
                                         {&col_hours_sun, false},
                                         {&col_hours_holiday, false},
                                         {&col_picture, false},
                                         {&col_codecs, false},
                                         {&col_mailbox_escape, false},
                                         {&col_profile, false},
                                         {&col_orbits, false},
                                         {&col_pickups, false},
                                         {&col_active_calls, false},
                                         {&col_edest, false},
                                         {&col_eani, false},
                                         {&col_wakeup, false},
                                         {&col_showacd, false},
                                         {&col_pacusers, false},
                                         {&col_max_regs, false}};
const column_def macs_columns[] = {{&col_adr, true}, {&col_user, true}};
const column_def attendants_columns[] = {
    {&col_excluded, false},     {&col_wavfile, false},
    {&col_wf1, false},          {&col_wf2, false},
    {&col_wf3, false},          {&col_wf4, false},
    {&col_wf5, false},          {&col_wc1, false},
    {&col_wc2, false},          {&col_wc3, false},
    {&col_wc4, false},          {&col_wc5, false},
    {&col_flag, false},         {&col_night, false},
    {&col_timeout, false},      {&col_operator, false},
    {&col_name_trigger, false}, {&col_min_digits, false},
    {&col_first_lang, false},   {&col_second_lang, false},
    {&col_code_0, false},       {&col_code_1, false},
    {&col_code_2, false},       {&col_code_3, false},
    {&col_code_4, false},       {&col_code_5, false},
    {&col_code_6, false},       {&col_code_7, false},
    {&col_code_8, false},       {&col_code_9, false},
    {&col_input_0, false},      {&col_input_1, false},
    {&col_input_2, false},      {&col_input_3, false},
    {&col_input_4, false},      {&col_input_5, false},
    {&col_input_6, false},      {&col_input_7, false},
    {&col_input_8, false},      {&col_input_9, false},
    {&col_prompt_0, false},     {&col_prompt_1, false},
    {&col_prompt_2, false},     {&col_prompt_3, false},
    {&col_prompt_4, false},     {&col_prompt_5, false},
    {&col_prompt_6, false},     {&col_prompt_7, false},
    {&col_prompt_8, false},     {&col_prompt_9, false},
    {&col_completion, false},   {&col_record_code, false},
    {&col_record_ext, false},   {&col_verify, false},
    {&col_admin, false},        {&col_hangup, false},
    {&col_display, false},      {&col_se, false},
    {&col_sd, false},           {&col_sl, false}};
const column_def autocallback_columns[] = {{&col_fuser, false},
                                           {&col_tuser, false},
                                           {&col_number, false},
                                           {&col_ts, false},
                                           {&col_active, false}};
const column_def callingcards_columns[] = {
    {&col_block_cid, false}, {&col_num_id, false},   {&col_intern, false},
    {&col_callback, false},  {&col_balthres, false}, {&col_autodial, false}};
const column_def hunts_columns[] = {
    {&col_st1_ext, false}, {&col_st1_dur, false}, {&col_st2_ext, false},
    {&col_st2_dur, false}, {&col_st3_ext, false}, {&col_st3_dur, false},
    {&col_st4_ext, false}, {&col_melody, false},  {&col_from_header, false},
    {&col_display, false}, {&col_flag, false},    {&col_night, false},
    {&col_rec, false}};
const column_def hoots_columns[] = {{&col_ext, false},
                                    {&col_display, false},
                                    {&col_perm, false},
                                    {&col_mode, false}};
const column_def srvflags_columns[] = {
    {&col_state, false},     {&col_last, false}, {&col_display, false},
    {&col_allow_ext, false}, {&col_mode, false}, {&col_mon, false},
    {&col_tue, false},       {&col_wed, false},  {&col_thu, false},
    {&col_fri, false},       {&col_sat, false},  {&col_sun, false},
    {&col_holiday, false},   {&col_sound, false}};
const column_def ivrnodes_columns[] = {
    {&col_wavfile, false},  {&col_match, false},    {&col_match_from, false},
    {&col_match_to, false}, {&col_soap_uri, false}, {&col_admin, false},
    {&col_display, false},  {&col_timeout, false}};
const column_def acds_columns[] = {
    {&col_wavfile0, false},     {&col_wavfile1, false},
    {&col_wavfile2, false},     {&col_wavfile3, false},
    {&col_wavfile4, false},     {&col_wavfile5, false},
    {&col_wavfile6, false},     {&col_wavfile7, false},
    {&col_wavfile8, false},     {&col_wavfile9, false},
    {&col_agents, false},       {&col_escagents, false},
    {&col_esctime, false},      {&col_gap_time, false},
    {&col_distribution, false}, {&col_recover_time, false},
    {&col_melody, false},       {&col_soap_agent, false},
    {&col_soap_welcome, false}, {&col_im, false},
    {&col_timeout, false},      {&col_redirect, false},
    {&col_key0, false},         {&col_key1, false},
    {&col_key2, false},         {&col_key3, false},
    {&col_key4, false},         {&col_key5, false},
    {&col_key6, false},         {&col_key7, false},
    {&col_key8, false},         {&col_key9, false},
    {&col_flag, false},         {&col_night, false},
    {&col_admin, false},        {&col_speed_limit, false},
    {&col_last_state, false},   {&col_from_header, false},
    {&col_display, false},      {&col_algorithm, false},
    {&col_delay, false},        {&col_usage, false},
    {&col_jump, false},         {&col_contyp, false},
    {&col_wait_time, false},    {&col_wait_dest, false},
    {&col_moh, false},          {&col_manager, false},
    {&col_ringback, false},     {&col_add_cmc, false},
    {&col_add_adr, false},      {&col_minstaff, false},
    {&col_rec, false},          {&col_policy, false}};
const column_def conferences_columns[] = {
    {&col_name, false},    {&col_type, false},   {&col_pin, true},
    {&col_upin, true},     {&col_length, false}, {&col_intro, false},
    {&col_language, false}};
const column_def schedules_columns[] = {
    {&col_id, true},        {&col_name, false},   {&col_upin, true},
    {&col_mpin, true},      {&col_start, false},  {&col_end, false},
    {&col_moderator, true}, {&col_emails, false}, {&col_record, false}};
const column_def wipers_columns[] = {
    {&col_context, true}, {&col_name, true}, {&col_info, false}};
const column_def registrations_columns[] = {
    {&col_domain, false},     {&col_from, false},     {&col_to, false},
    {&col_fuser, true},       {&col_tuser, true},     {&col_date, false},
    {&col_contact, false},    {&col_instance, true},  {&col_callid, true},
    {&col_event, false},      {&col_parameter, true}, {&col_www, false},
    {&col_user_agent, false}, {&col_state, false},    {&col_dv, false},
    {&col_buttons, false},    {&col_adr, false}};
const column_def regidx_columns[] = {
    {&col_user, true}, {&col_reg, true}, {&col_event, false}};
const column_def dial_plan_columns[] = {
    {&col_name, false}, {&col_domain, true}, {&col_global, false}};
const column_def dial_plan_entry_columns[] = {{&col_id, true},
                                              {&col_preference, false},
                                              {&col_trunk, false},
                                              {&col_pattern, false},
                                              {&col_replacement, false}};
const column_def calls_columns[] = {
    {&col_id, true},         {&col_reference, true},
    {&col_secure, false},    {&col_codec, false},
    {&col_from, false},      {&col_to, false},
    {&col_start, false},     {&col_ss, false},
    {&col_st, false},        {&col_dw, false},
    {&col_dr, false},        {&col_dt, false},
    {&col_hs, false},        {&col_dh, false},
    {&col_state, true},      {&col_type, true},
    {&col_ivr_state, false}, {&col_ivr_files, false},
    {&col_ivr_var1, false},  {&col_ivr_var2, false},
    {&col_ivr_var3, false},  {&col_ivr_var4, false},
    {&col_ivr_var5, false},  {&col_ivr_var6, false},
    {&col_extension, true},  {&col_reg, false},
    {&col_ivr_user, true},   {&col_trunk, false},
    {&col_tap, false},       {&col_listener, true},
    {&col_domain, true},     {&col_clip, false},
    {&col_rec, false},       {&col_lang, false},
    {&col_diversion, false}, {&col_loop, false},
    {&col_picture, false},   {&col_cdr_callid, false},
    {&col_cdr_dest, false},  {&col_stat0, false},
    {&col_stat1, false},     {&col_oext, false},
    {&col_cdrstat, false},   {&col_tapi, true},
    {&col_dtmf, false},      {&col_cmc, false},
    {&col_consym, false},    {&col_priority, false},
    {&col_rc, false},        {&col_rp, false},
    {&col_rd, false},        {&col_cost, false},
    {&col_rf, false},        {&col_source, false},
    {&col_tp, false},        {&col_trunk_by_domain, false}};
const column_def cdr_columns[] = {
    {&col_y, false},  {&col_f, false},   {&col_t, false},   {&col_fu, true},
    {&col_tu, true},  {&col_iu, true},   {&col_d, true},    {&col_ts, false},
    {&col_dw, false}, {&col_dr, false},  {&col_dt, false},  {&col_dh, false},
    {&col_cn, false}, {&col_ca, false},  {&col_cc, false},  {&col_cs, false},
    {&col_tt, false}, {&col_ft, false},  {&col_l, false},   {&col_sf, false},
    {&col_sr, false}, {&col_cmc, false}, {&col_rec, false}, {&col_src, false}};
const column_def adrbook_columns[] = {
    {&col_domain, true},          {&col_user, true},    {&col_number, true},
    {&col_first, false},          {&col_name, false},   {&col_speed, true},
    {&col_display_number, false}, {&col_type, false},   {&col_cmc, true},
    {&col_comment, false},        {&col_expires, true}, {&col_agent, false}};
const column_def messages_columns[] = {
    {&col_user, true},      {&col_from, false},    {&col_start, true},
    {&col_duration, false}, {&col_new, false},     {&col_urgent, false},
    {&col_type, false},     {&col_filename, true}, {&col_comment, true},
    {&col_callid, false}};
const column_def trunks_columns[] = {{&col_name, false},
                                     {&col_type, false},
                                     {&col_domain, true},
                                     {&col_uuid, false},
                                     {&col_dir, false},
                                     {&col_global, false},
                                     {&col_reg_display, false},
                                     {&col_reg_account, false},
                                     {&col_reg_registrar, false},
                                     {&col_reg_keep, false},
                                     {&col_reg_user, false},
                                     {&col_reg_pass, false},
                                     {&col_require, false},
                                     {&col_icid, false},
                                     {&col_outbound_proxy, false},
                                     {&col_remote_party, false},
                                     {&col_dial_extension, false},
                                     {&col_prefix, false},
                                     {&col_status, false},
                                     {&col_minor, false},
                                     {&col_trusted, false},
                                     {&col_redirect, false},
                                     {&col_rfcrtp, false},
                                     {&col_use_uuid, false},
                                     {&col_ring180, false},
                                     {&col_failover, false},
                                     {&col_privacy, false},
                                     {&col_glob, false},
                                     {&col_request_timeout, false},
                                     {&col_codecs, false},
                                     {&col_codec_lock, false},
                                     {&col_expires, false},
                                     {&col_send_email, false},
                                     {&col_from_user, false},
                                     {&col_tel, false},
                                     {&col_analog, false},
                                     {&col_use_epid, false},
                                     {&col_dtmf, false},
                                     {&col_stun, false}};
const column_def rates_columns[] = {
    {&col_trunk, true},  {&col_name, false},   {&col_prefix, true},
    {&col_price, false}, {&col_period, false}, {&col_upfront, false}};
const column_def colines_columns[] = {{&col_trunk, true},
                                      {&col_type, false},
                                      {&col_call, true},
                                      {&col_user, true},
                                      {&col_ts, false}};
const column_def lamps_columns[] = {{&col_user, true},
                                    {&col_state, false},
                                    {&col_from, false},
                                    {&col_to, false},
                                    {&col_number, false}};
const column_def mohs_columns[] = {{&col_name, false},
                                   {&col_type, false},
                                   {&col_file, false},
                                   {&col_string, false},
                                   {&col_domain, false}};
const column_def button_lists_columns[] = {
    {&col_name, false}, {&col_domain, true}, {&col_user, true}};
const column_def buttons_columns[] = {
    {&col_profile, true},    {&col_number, true}, {&col_type, false},
    {&col_parameter, false}, {&col_user, true},   {&col_line, true}};
const column_def pnp_parms_columns[] = {{&col_name, true},
                                        {&col_value, false},
                                        {&col_active, false},
                                        {&col_display, false},
                                        {&col_vendor, false}};
const column_def accesslist_columns[] = {
    {&col_adr, false}, {&col_mask, false}, {&col_type, false}};
const column_def email_templates_columns[] = {
    {&col_name, true}, {&col_domain, false}, {&col_content, false}};

struct table_def {
  table* t;
  const str* name;
  const column_def* columns;
  int column_count;
  bool by_name;  // config_table_by_name knows it
  bool exists;   // config_table_exists knows it
  bool cleared;  // config_tables_clear empties it
};

#define TABLE(n, by_name, exists, cleared)                                    \
  {                                                                           \
    &n, &t_##n, n##_columns,                                                  \
        (int)(sizeof(n##_columns) / sizeof(n##_columns[0])), by_name, exists, \
        cleared                                                               \
  }

const table_def schema[] = {
    TABLE(domains, true, true, true),
    TABLE(domain_alias, true, true, true),
    TABLE(users, true, true, true),
    TABLE(user_alias, true, true, true),
    TABLE(extensions, true, true, true),
    TABLE(macs, true, true, false),
    TABLE(attendants, true, true, true),
    TABLE(autocallback, true, true, true),
    TABLE(callingcards, true, true, true),
    TABLE(hunts, true, true, true),
    TABLE(hoots, true, true, true),
    TABLE(srvflags, true, true, true),
    TABLE(ivrnodes, true, true, true),
    TABLE(acds, true, true, true),
    TABLE(conferences, true, true, true),
    TABLE(schedules, true, true, true),
    TABLE(wipers, true, true, true),
    TABLE(registrations, true, true, true),
    TABLE(regidx, true, true, true),
    TABLE(dial_plan, true, true, true),
    TABLE(dial_plan_entry, true, true, true),
    TABLE(calls, true, true, true),
    TABLE(cdr, true, true, true),
    TABLE(adrbook, true, true, true),
    TABLE(messages, true, true, true),
    TABLE(trunks, true, true, true),
    TABLE(rates, false, false, false),
    TABLE(colines, true, true, true),
    TABLE(lamps, true, true, true),
    TABLE(mohs, true, true, true),
    TABLE(button_lists, true, true, true),
    TABLE(buttons, true, true, true),
    TABLE(pnp_parms, true, true, true),
    TABLE(accesslist, true, true, true),
    TABLE(email_templates, true, false, true),
};

#undef TABLE

}  // namespace

void config_tables_setup() {
  for (const table_def& d : schema) {
    if (d.t == &calls) d.t->disable_auto_create();
    for (int k = 0; k < d.column_count; k++)
      d.t->add_column(*d.columns[k].name, d.columns[k].indexed);
    d.t->open(*d.name);
  }
}

bool config_tables_without_rows() {
  for (const table_def& d : schema)
    if (d.t->size() != 0 || d.t->damaged_rows() != 0) return false;
  return true;
}

void config_tables_clear() {
  for (const table_def& d : schema)
    if (d.cleared) d.t->clear();
}

table& config_table_by_name(const str& name) {
  for (const table_def& d : schema)
    if (d.by_name && *d.name == name) return *d.t;
  if (log_enabled(log_general, 0))
    log_write(log_general, 0, str::format("Table %s not found", &name),
              str::null);
  return empty_table;
}

bool config_table_exists(const str& name) {
  for (const table_def& d : schema)
    if (d.exists && *d.name == name) return true;
  return false;
}

bool is_config_table_name(const str& name) {
  static const char* const names[] = {
      "domains",       "domain_alias", "users",        "user_alias",
      "registrations", "regidx",       "dial_plan",    "dial_plan_entry",
      "extensions",    "attendants",   "callingcards", "autocallback",
      "trunks",        "hunts",        "hoots",        "srvflags",
      "ivrnodes",      "acds",         "conferences",  "schedules",
      "wipers",        "adrbook",      "calls",        "cdr",
      "messages",      "colines",      "lamps",        "mohs",
      "button_lists",  "buttons",      "pnp_parms",    "accesslist",
      "macs"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}
