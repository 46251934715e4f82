// Extension and paging accounts managed by outside programs. Each takes the
// request element's content as received and returns the whole response
// text (the response element in the bus envelope); failures are told inside
// it and in the log (category 9). Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// Changes one setting of the extension at "Extension" (an address):
// "dial_plan" (by the plan's name in the account's domain), "check-sync",
// "add-credit", else set_extension_setting.
str api_set_extension_parameter(const str& content);
// Empties an extension (messages, greetings, settings), keeping password,
// web_pass, mb_pin, mac and profile when "KeepPassword" is "true" in any
// case; sends the empty message summary and check-sync to its phones.
str api_reset_extension_parameter(const str& content);
// Lists the registrations of "Extension" in "Domain"; Contact and Device
// are escaped.
str api_get_registrations(const str& content);
// Create an account of "Extension" (resp. "Name") in "Domain" and write
// every other child as a column of users or of the account's own table;
// "id" and "type" are refused. Answer the new account number, else 0.
str api_create_extension(const str& content);
str api_create_paging(const str& content);
// Delete the extension (resp. paging) account of the name and "Domain".
str api_delete_extension(const str& content);
str api_delete_paging(const str& content);
