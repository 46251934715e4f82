/*
 * Takes a SOAP text apart and runs what its Body names. soap_http_request checks the raw text,
 * then the root element, then walks the root's children; run_request looks up each Body child in
 * the request table and calls the operation its row holds. All requests of one message share
 * status, reason and response, so a later request overwrites what an earlier one left.
 */
#include "soap/soap_http.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/xml.h"
#include "soap/body_limits.h"
#include "soap/soap_requests.h"

namespace {

constexpr int status_ok = 200;
constexpr int status_bad_request = 400;
constexpr int status_not_envelope = 500;
constexpr int log_problem = 5;

void refuse(const char* line, int& status, str& reason, str& response) {
  if (log_enabled(log_soap, log_problem))
    log_write(log_soap, log_problem, str(line), str::null);
  status = status_bad_request;
  reason = str("Bad Request");
  response.clear();
}

// Runs one Body child when it names a request.
void run_request(const xml_element& request, const str& invoke_id, int& status,
                 str& reason, str& response, http_session* session) {
  str name = soap_local_name(request.name());
  const soap_request_row* row = soap_request_for(name);
  // An unknown name is passed over without a log line, and the outputs keep what the caller or an
  // earlier request put there.
  if (row == nullptr) return;
  // An administration operation only returns text, so the success status is set here; a CSTA
  // operation sets all three outputs itself.
  if (row->admin != nullptr) {
    response = row->admin(request.raw_content());
    status = status_ok;
    reason = c_ok;
  } else {
    row->csta(invoke_id, request.raw_content(), status, reason, response,
              session);
  }
}

}  // namespace

void soap_http_request(const str& body, int& status, str& reason, str& response,
                       http_session* session) {
  if (log_enabled(log_soap, log_problem))
    log_write(log_soap, log_problem,
              str("Receive SOAP request via HTTP interface"), body);
  // This comes before any xml_element is built, so a refused body is not taken apart at all.
  soap_body_fault fault = soap_body_check(body);
  if (fault == soap_body_fault::doctype)
    return refuse("SOAP: Document type declaration refused", status, reason,
                  response);
  if (fault == soap_body_fault::too_deep)
    return refuse("SOAP: Request nested too deeply", status, reason, response);
  xml_element root(body, true);
  if (!soap_local_name(root.name()).equals_nocase("Envelope")) {
    status = status_not_envelope;
    reason = c_not_supported;
    if (log_enabled(log_soap, log_problem)) {
      str name = root.name();
      log_write(
          log_soap, log_problem,
          str::format("SOAP: Unrecognized type %s, expect envelope", &name),
          str::null);
    }
    return;
  }
  // The children are handled in document order, so the id reaches only those requests whose Body
  // follows the Header. Of several invokeID elements the last counts.
  str invoke_id;
  str children = root.raw_content();
  while (!children.empty()) {
    xml_element child(xml_pop_element(children), false);
    str part = soap_local_name(child.name());
    str items = child.raw_content();
    if (part.equals_nocase("Header")) {
      while (!items.empty()) {
        xml_element item(xml_pop_element(items), false);
        if (soap_local_name(item.name()).equals_nocase("invokeID"))
          invoke_id = item.content();
      }
    } else if (part.equals_nocase("Body")) {
      while (!items.empty()) {
        xml_element request(xml_pop_element(items), false);
        run_request(request, invoke_id, status, reason, response, session);
      }
    }
  }
}
