/*
 * Maps request names to the functions that serve them. soap_request_for scans the table and
 * returns a pointer into it, and the caller runs whichever of the row's two operations is set.
 * Administration functions fit the table as they are; the CSTA functions differ in their
 * arguments, so small adapters give them one signature.
 */
#include "soap/soap_requests.h"

#include "soap/account_requests.h"
#include "soap/config_access.h"
#include "soap/csta.h"
#include "soap/plan_trunk_requests.h"

namespace {

// csta_make_call takes no invoke id, so it is dropped here; of the three adapters only clear_call
// passes it on.
void make_call(const str&, const str& content, int& status, str& reason,
               str& response, http_session* session) {
  csta_make_call(content, status, reason, response, session);
}
void clear_call(const str& invoke_id, const str& content, int& status,
                str& reason, str& response, http_session* session) {
  csta_clear_call(invoke_id, content, status, reason, response, session);
}
void directed_pickup(const str&, const str& content, int& status, str& reason,
                     str& response, http_session* session) {
  csta_directed_pickup(content, status, reason, response, session);
}

}  // namespace

// A new row must set one operation and leave the other null: the dispatcher tests admin and, when
// it is null, calls csta without a test.
const soap_request_row soap_request_rows[] = {
    {"ReferCallRequest", api_refer_call, nullptr},
    {"DBSet", api_db_set, nullptr},
    {"DBGet", api_db_get, nullptr},
    {"GetRegistrations", api_get_registrations, nullptr},
    {"DBSearch", api_db_search, nullptr},
    {"SetExtensionParameterRequest", api_set_extension_parameter, nullptr},
    {"ResetExtensionParameterRequest", api_reset_extension_parameter, nullptr},
    {"DBIndex", api_db_index, nullptr},
    {"MakeCall", nullptr, make_call},
    {"ClearCall", nullptr, clear_call},
    {"DirectedPickup", nullptr, directed_pickup},
    {"CreateExtension", api_create_extension, nullptr},
    {"DeleteExtension", api_delete_extension, nullptr},
    {"CreatePaging", api_create_paging, nullptr},
    {"DeletePaging", api_delete_paging, nullptr},
    {"CreateDialplan", api_create_dialplan, nullptr},
    {"DeleteDialplan", api_delete_dialplan, nullptr},
    {"CreateTrunk", api_create_trunk, nullptr},
    {"DeleteTrunk", api_delete_trunk, nullptr},
    {"AddCredit", api_add_credit, nullptr},
};
// The size can be computed only here, because the header declares the array without a bound.
const int soap_request_row_count =
    (int)(sizeof(soap_request_rows) / sizeof(soap_request_rows[0]));

const soap_request_row* soap_request_for(const str& local_name) {
  for (const soap_request_row& row : soap_request_rows)
    if (local_name.equals_nocase(row.name)) return &row;
  return nullptr;
}
