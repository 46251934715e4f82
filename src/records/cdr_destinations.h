// CDR destinations: one record goes to its domain's destination (the
// domains column cdr_adr, else the setting soap_cdr_adr) as a text line over
// TCP ("cdr:host:port"), an INSERT statement ("sql:host:port"), a line in a
// file ("file") or a SOAP "CDR" request to any other text (an http or https
// URL). Runs on the application event thread with ctrl_run_mutex held;
// only the file is written at once, the rest is queued for the client
// threads.
#pragma once

#include "foundation/str.h"
#include "records/cdr_templates.h"

// Default ports of the "cdr" and "sql" destinations.
constexpr int cdr_tcp_default_port = 12000;
constexpr int cdr_sql_default_port = 1433;

// Delivers one record (the 23 values in order). An empty destination sends
// nothing and logs nothing.
void cdr_output(const str& call_id, const str& type, const str& domain,
                const str& lang, const str& from, const str& to,
                const str& account, const str& other_account,
                const str& service_account, const str& trunk,
                const str& other_trunk, const str& charged_account,
                const str& charged_number, const str& timestamp,
                const str& wait, const str& ring, const str& talk,
                const str& hold, const str& stat_this, const str& stat_other,
                const str& cmc, const str& rec, const str& source);
void cdr_output(const cdr_values& v);

// The SOAP body of a record: "<qmx:CDR>" ... "</qmx:CDR>".
str cdr_soap_body(const cdr_values& v);

// Appends the text to the file (name trimmed of blanks, tabs, CR and LF).
// An empty name writes nothing; a name with a ".." segment or a NUL byte is
// refused with "Could not open %s for writing" (category 0, level 0).
// Missing folders are created (0700), a new file is 0600. A text the file
// does not take waits in the call records' queue (cdr_queue.h). True when
// the text was appended or waits; false when refused or lost.
bool cdr_write_file(const str& name, const str& text);

// The completion of every CDR request: ignores the outcome.
void cdr_request_done(const str& tag, const str& address, const str& path,
                      int status, const str& body, const str& content_type);
