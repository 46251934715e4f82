#!/usr/bin/env bash
# Call records reach MariaDB exactly once while it is shut down and while it
# is killed mid-run: sql_records.sh with its restart runs.
# Args: path of deravud, build dir.
exec bash "$(dirname "$0")/sql_records.sh" "$1" "$2" restart
