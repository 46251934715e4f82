#include "soap/soap_requests.h"

#include "soap/account_requests.h"
#include "soap/config_access.h"
#include "soap/csta.h"

namespace {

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

const soap_request_row soap_request_rows[] = {
    {"ReferCallRequest", nullptr, nullptr},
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
    {"CreateDialplan", nullptr, nullptr},
    {"DeleteDialplan", nullptr, nullptr},
    {"CreateTrunk", nullptr, nullptr},
    {"DeleteTrunk", nullptr, nullptr},
    {"AddCredit", nullptr, nullptr},
};
const int soap_request_row_count =
    (int)(sizeof(soap_request_rows) / sizeof(soap_request_rows[0]));

const soap_request_row* soap_request_for(const str& local_name) {
  for (const soap_request_row& row : soap_request_rows)
    if (local_name.equals_nocase(row.name)) return &row;
  return nullptr;
}
