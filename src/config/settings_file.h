// The settings file and the configuration document.
#pragma once

#include "foundation/str.h"

// Name of the settings file, relative to the working directory: "pbx.xml"
// unless the command line names another (--config).
extern str settings_file_name;
// Name of the default configuration file: "default.tar" unless --default
// names another.
extern str default_config_file_name;

// Values of the elements record_start, record_end and mailbox_call that a
// settings file of an earlier version may hold (they are no settings). Set by
// the first load that finds them and never cleared.
extern str legacy_record_start;
extern str legacy_record_end;
extern str legacy_mailbox_call;
// Set when the file held record_start or record_end.
extern bool legacy_recording_times;

// Assigns keys and defaults, then the values of the settings file (stored
// directly: no lock, no side effect, nothing saved). A missing or empty file,
// one that cannot be read, or a root element other than "pbx-config" (case
// counts) leaves the defaults; a cut-off file (no closing root tag) gives what
// it still holds. A file that is there but unusable in one of these ways is
// first renamed to
// "<name>.bad" (or "<name>.bad.1", ...) in the same folder and that is
// logged, so that the next save does not destroy it; when it cannot be
// renamed, save_settings leaves it alone until the next load.
void load_settings();

// Writes every setting that has a key, in number order, to the settings file
// under settings_mutex: through a temporary file in the same folder renamed
// into place, created 0600. Returns false (and the failure is logged) when
// the file could not be written or is an unusable file that load_settings
// could not move aside; the settings in memory are unchanged.
bool save_settings();

// The configuration document: every listed setting as SetSetting, then
// DeleteTable and one SetEntry per row of the 19 exported tables.
str export_configuration();
