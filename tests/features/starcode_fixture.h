// A star-code call of extension 201 (key "s#1") on D1 with the default
// codes, and helpers to dial, press keys and read columns.
#pragma once

#include <string>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "callcontrol/calls.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/feature_calls.h"

struct starcode_fixture : pbx_config {
  bus_recorder bus;
  int call = 0;
  void SetUp() override {
    pbx_config::SetUp();
    struct {
      const str& column;
      const char* code;
    } codes[] = {
        {col_code_credit, "*61"},       {col_code_wakeup, "*62"},
        {col_code_trace, "*63"},        {col_code_agent_login, "*64"},
        {col_code_agent_logout, "*65"}, {col_code_bcide, "*67"},
        {col_code_bcidd, "*68"},        {col_code_cfr, "*70"},
        {col_code_cfae, "*71"},         {col_code_cfad, "*72"},
        {col_code_cfbe, "*73"},         {col_code_cfbd, "*74"},
        {col_code_cfne, "*75"},         {col_code_cfnd, "*76"},
        {col_code_transfer, "*77"},     {col_code_dnde, "*78"},
        {col_code_dndd, "*79"},         {col_code_barge, "*81"},
        {col_code_teach, "*82"},        {col_code_listen, "*83"},
        {col_code_park, "*85"},         {col_code_retrieve, "*86"},
        {col_code_banoe, "*88"},        {col_code_banod, "*89"},
        {col_code_intercom, "*90"},     {col_code_white, "*91"},
        {col_code_black, "*92"},        {col_code_vme, "*95"},
        {col_code_vmd, "*96"},          {col_code_govm, "*97"},
        {col_code_rec, "*98"},          {col_code_clrvm, "*99"},
    };
    for (const auto& c : codes)
      domains.set(d1, c.column, str(c.code), false, false);
    call = new_call("s#1", ext[1]);
    bus.clear();
  }
  // A calls row of the key for the account's star-code call.
  int new_call(const char* key, int account) {
    int r = calls.new_row(false);
    calls.set(r, col_id, str(key), false, false);
    calls.set(r, col_ivr_user, str(account, 1), false, false);
    calls.set(r, col_extension, str(account, 1), false, false);
    calls.set(r, col_type, str("starcode"), false, false);
    return r;
  }
  static std::string s(const str& v) {
    return std::string(v.data(), v.length());
  }
  std::string setting(const str& column, int account = 0) {
    return s(get_extension_setting(account ? account : ext[1], column));
  }
  std::string col(const str& column) { return s(calls.get(call, column)); }
  // Dials on the call of the key as on a new call: the dialogue's columns
  // start empty.
  std::string dial(const char* number, const char* key = "s#1") {
    int r0 = call_find(str(key));
    for (const str* c : {&col_ivr_var1, &col_ivr_var2, &col_ivr_var3,
                         &col_ivr_var4, &col_ivr_state, &col_ivr_files})
      calls.set(r0, *c, str(), false, false);
    starcode_call(str(key)).start(str(number), false);
    int r = call_find(str(key));
    return r ? s(calls.get(r, col_ivr_state)) : std::string("(gone)");
  }
  // Presses each character as a key; returns the state afterwards.
  std::string keys(const char* pressed, const char* key = "s#1") {
    for (const char* k = pressed; *k; ++k)
      starcode_call(str(key)).on_dtmf(str(std::string(1, *k).c_str()));
    int r = call_find(str(key));
    return r ? s(calls.get(r, col_ivr_state)) : std::string("(gone)");
  }
  // An agent queue account with its acds row.
  int add_queue(const char* name, int& row) {
    row = acds.new_row(false);
    acds.set(row, col_display, str(name), true, false);
    return add_account(d1, t_acds, name, row);
  }
  int add_hunt(const char* name, int& row) {
    row = hunts.new_row(false);
    hunts.set(row, col_display, str(name), true, false);
    return add_account(d1, t_hunts, name, row);
  }
};
