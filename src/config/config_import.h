// Configuration import: applying a configuration document (root Config with
// SetSetting, DeleteTable, SetEntry with Column children, DeleteDirectory),
// from the default configuration file or from the reply of a configuration
// download. Everything runs under ctrl_run_mutex (or before the threads
// start); each element takes effect at once and there is no rollback.
#pragma once

#include "foundation/str.h"

// Applies the children of one Config element, given as its raw content.
// Element names are matched by their local name (after a namespace prefix)
// without case; attribute names exactly. Unknown elements, tables that
// config_table_exists rejects, row numbers below 1, unknown setting keys and
// unknown columns are skipped without a message.
// - DeleteTable table=T: empties the table.
// - SetSetting name=K: set_setting with save (an empty or missing name is
//   setting 22). A value of a file-name setting (log_filename,
//   soap_mailbox_file, cdr_file_name) that would lead outside the working
//   directory is refused and logged.
// - DeleteDirectory: delete_directory_files of the decoded content.
// - SetEntry table=T row=N: without named Column children deletes the row;
//   otherwise sets the columns in bytewise order of their names (notify on,
//   no save), then stores the row once (save_row with notify).
void config_apply(const str& content);

// Completion of the configuration download (the HTTP client's callback
// form; only the status and the body are used). A status outside 200 to 299
// logs "Loading Configuration: Server returned %d" (category 5, level 2) and
// changes nothing; otherwise every top-level Config element of the body is
// applied in order.
void config_load_response(const str& tag, const str& address, const str& path,
                          int status, const str& body, const str& content_type);

// Restores the default configuration file (default_config_file_name): read
// from the working directory, else default_configuration_fallback; XML
// (starting with "<?xml") is applied as a download reply with status 200,
// anything else is restored as a tar archive (config_restore); then the
// settings file is saved. Logs (category 0, level 0) "Restoring default
// configuration", or why it could not; with fresh_start (the start-up on a
// folder without a domain) a missing default file is an ordinary start,
// logged at default_missing_at_start_level. At most one default restore runs at
// a time: one reached again from the reload that a restore ends with is
// skipped, so a default archive without a domain cannot loop. True when a
// configuration was applied (an archive's restore may have restarted the
// application before this returns).
constexpr int default_missing_at_start_level = 3;
bool restore_default_configuration(bool fresh_start = false);

// Where restore_default_configuration looks for the default configuration
// file when the working directory has none: given the file name, its text or
// empty. Empty by default; the start-up sets it to the web file lookup (disk
// override, then the built-in file).
extern str (*default_configuration_fallback)(const str& name);
