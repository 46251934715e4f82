// The command interpreter of {ssi ...} tags: the frame shared by every
// command (word splitting, the order of tests, the session rule, results)
// and the commands that steer templates. The families of commands live in
// ssi_*.cpp; each hands its table to ssi_register.
#pragma once

#include "foundation/str.h"

class http_request;
struct http_session;

// Results of run_ssi_command for the expander.
constexpr int ssi_done = 0;
constexpr int ssi_drop_attribute = 1;  // cut back to the last blank
constexpr int ssi_bare_attribute = 2;  // cut back to the last "="

// Included files (the command file) nest at most this deep.
constexpr int ssi_max_include_depth = 8;

// One command being run: the request, its session, the command text and the
// page name (the dictionary section).
struct ssi_call {
  http_request& request;
  http_session& session;
  const str& text;
  const str& page;

  // Word n of the command text (0 is the command): blank-separated, runs
  // count as one, a CR or LF ends a word; empty past the last.
  str word(int n) const { return text.field(n, ' '); }
  // The text from the first byte of word n to the end.
  str rest(int n) const { return text.field_rest(n, ' '); }
  // Session variable (created empty when missing).
  str& variable(const str& name) const;
  int variable_int(const str& name) const;
  // The testing lookup: the variable, or nullptr when missing.
  const str* find_variable(const str& name) const;
  // The translation of a word in the section of this page.
  str translate(const str& item) const;
  // Appends to the output buffer.
  void write(const str& text) const;
};

typedef int (*ssi_handler)(const ssi_call& call);

struct ssi_entry {
  const char* name;
  ssi_handler handler;
};

// Carries out one command text (trimmed, without "{ssi" and "}") for the
// page; returns ssi_done or an attribute result. Appends to request.output,
// moves request.suppress_depth, may set request.status to 403. Logs "Need a
// session" (5, 0) and "Unknown SSI command %s" (5, 1). Caller holds
// ctrl_run_mutex.
int run_ssi_command(http_request& request, const str& text, const str& page);

// The tables of the command families (ssi_*.cpp), each ended by a null name.
extern const ssi_entry ssi_frame_commands[];
extern const ssi_entry ssi_session_commands[];
extern const ssi_entry ssi_menu_commands[];
extern const ssi_entry ssi_control_commands[];
extern const ssi_entry ssi_status_commands[];
extern const ssi_entry ssi_list_commands[];

// The setting as a page may show it: empty for the passwords (pw_pass,
// email_pass, mysql_password), the certificate file without its private-key
// blocks, every other setting as stored.
str setting_for_page(int index);

// Number of command names known (every family).
int ssi_command_count();
// The name of command i (0 <= i < ssi_command_count()), for tests and the
// dispatch benchmark.
str ssi_command_name(int i);
