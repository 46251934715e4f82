#include "webadmin/register_hooks.h"

#include "features/acd_status.h"
#include "web/ssi_hooks.h"
#include "web/ssi_lists.h"
#include "web/web_hooks.h"
#include "webadmin/accounts.h"
#include "webadmin/ajax_replies.h"
#include "webadmin/cdr_lists.h"
#include "webadmin/display_format.h"
#include "webadmin/form_actions.h"
#include "webadmin/list_pages.h"
#include "webadmin/registration_list.h"
#include "webadmin/sip_messages.h"
#include "webadmin/trunks.h"

namespace {

void fill_web_calls() {
  web_hooks.form_action = form_action;
  web_hooks.ajax_verify_agents = ajax_verify_agents;
  web_hooks.ajax_verify_extension = ajax_verify_extension;
  web_hooks.ajax_verify_service_flag = ajax_verify_service_flag;
  web_hooks.ajax_suggest = ajax_suggest;
  web_hooks.ajax_acd_agents = ajax_acd_agents;
  web_hooks.ajax_acd_calls = ajax_acd_calls;
  web_hooks.ajax_pacusers = ajax_pacusers;
  web_hooks.ajax_pacqueue = ajax_pacqueue;
  web_hooks.ajax_pacconf = ajax_pacconf;
  web_hooks.ajax_pacdnd = ajax_pacdnd;
  web_hooks.ajax_paccalls = ajax_paccalls;
  web_hooks.ajax_wait_for_im = ajax_wait_for_im;
  web_hooks.ajax_call_list = ajax_call_list;
  ssi_hooks.delete_account_alias = delete_account_alias;
  ssi_hooks.registrations_html = registrations_html;
  ssi_hooks.load_trunk_form = load_trunk_form;
  ssi_hooks.load_adrbook_form = load_adrbook_form;
}

void fill_list_calls() {
  ssi_list_entries& l = ssi_lists;
  l.html_domain_list = html_domain_list;
  l.html_account_list = html_account_list;
  l.html_page_links = html_page_links;
  l.get_users_csv = get_users_csv;
  l.html_dial_plan_list = html_dial_plan_list;
  l.html_dial_plan_rows = html_dial_plan_rows;
  l.html_dial_plan_entries = html_dial_plan_entries;
  l.html_buttons_page = html_buttons_page;
  l.html_button_rows = html_button_rows;
  l.html_trunk_list = html_trunk_list;
  l.html_trunk_rows = html_trunk_rows;
  l.html_adrbook_list = html_adrbook_list;
  l.html_adrbook_list_personal = html_adrbook_list_personal;
  l.html_call_list = html_call_list;
  l.html_cdr_list = html_cdr_list;
  l.html_cdr_rows = html_cdr_rows;
  l.html_cdr_rows_personal = html_cdr_rows_personal;
  l.html_message_list = html_message_list;
  l.html_message_list_personal = html_message_list_personal;
  l.html_moh_list = html_moh_list;
  l.html_access_list = html_access_list;
}

}  // namespace

void register_webadmin() {
  set_trunk_status_handler();
  set_message_handler();
  fill_web_calls();
  fill_list_calls();
  acd_hooks.table_rows = html_table_rows;
  acd_hooks.address_display = format_address_display;
}
