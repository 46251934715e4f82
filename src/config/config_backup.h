// Backup of the whole stored configuration as one tar archive, and its
// restore. Both run on the calling thread, which holds ctrl_run_mutex (or
// runs before the worker threads start).
#pragma once

#include "foundation/str.h"

// The archive: the settings file (when it can be read and is not empty),
// then for each of the 28 backed-up table directories and for "recordings" a
// directory member followed by every file below it, in the host's listing
// order, then the end blocks. The size limit is the setting max_tar (0, a
// negative value or no number: no limit). When the limit leaves out any
// member, or cannot take the end blocks, the backup has failed: it logs
// "Configuration: Backup failed because it would exceed max_tar (%d bytes)"
// (category 0, level 0) and returns empty, never a partial archive.
str config_backup();

// Restores an archive made by config_backup (or another tool keeping to the
// tar subset it writes: regular files of 1 byte or more, directories).
// The whole archive is checked first; a bad archive changes nothing and logs
// why ("Configuration: This is not a tar file", a refused member name, a
// member cut short) and "Configuration: Restore refused, the configuration
// was not changed". Otherwise the tables of the backup set (all 28, whether
// the archive holds their directories or not) and the other tables whose
// directories it holds are emptied, and only what the archive holds is
// replaced: configuration files below its top-level directories are removed
// (not below "audio_" directories), each directory member empties its directory
// (a member naming the working directory itself, "./", empties nothing) and
// each file member is written. Then "Configuration: Successfully loaded
// configuration" is logged and on_configuration_restored runs. An empty archive
// logs "Configuration: No tar file specified" and changes nothing. Member names
// must stay inside the working directory; the one exception is a member named
// exactly like the settings file. True when the archive was restored.
bool config_restore(const str& archive);

// Run at the end of every successful restore to take the restored files into
// use. Does nothing by default; the start-up sets it to the reload (restart,
// or before the worker threads run, loading the configuration again).
extern void (*on_configuration_restored)();
