#!/usr/bin/env bash
# Runs the tests that read the wall clock at the moments that break such
# code: 00:00:30, 00:59:30, 09:59:30 and 23:59:30 UTC, 23:59:30 on 29
# February, and 30 s before each change of Europe/Berlin's clocks (last
# Sundays of March and October). Every moment lies ahead of today, so the
# shifted clocks never run before their own origin; the checks then run
# across the minute, hour, day, month or offset change.
#
# The shift is libfaketime's, as a relative offset ("+Ns") preloaded into
# every process of a check: the product binary, its test programs, SIPp,
# Python and the scripts' own "date" all read the same shifted clock, the
# monotonic clock included. DONT_FAKE_MONOTONIC must stay unset: with it,
# libfaketime's pthread_cond_timedwait takes a CLOCK_MONOTONIC deadline for
# a shifted one and returns ETIMEDOUT at once, so every timer of the server
# fired when it was set (a SIP transaction's among them: SIPp's digest
# REGISTER then timed out). NO_FAKE_STAT=1 is set: libfaketime's stat()
# adds the offset to a file's times, while its utimensat() with no times
# already stores the shifted "now", so a mail spool file touched after a
# failed delivery read one offset in the future and its retry never came.
#
# The checks (all against the product's own code, none through an
# in-process stand-in):
# - unit tests: clock and date texts, time zones and their texts, log
#   lines and log file names, service-flag and conference schedules, the
#   wake-up service, call records and their templates and destinations,
#   the mail dates of notices and reports, SNTP, the statistics' day wrap
#   and the maintenance clock;
# - e2e scripts with the real server: the wake-up call, the service flag,
#   the SNTP server; at 23:59:30 UTC also the mail script (mail dates, and
#   no daily report among the counted mails at midnight) and the extension
#   call (the call record and its dated CSV file across midnight).
# Args: build dir (default build/ or $BUILD_DIR). ANY_HOUR_ONLY, when set,
# is a pattern (grep -E) of the moments' labels to run. Exit status 1 when
# a check failed at some moment; the failures are listed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${BUILD_DIR:-$root/build}}" && pwd)
lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1)
if [ -z "$lib" ]; then
  echo "libfaketime not installed (Debian package faketime): skipped"
  exit 0
fi

unit='^(Rtimestamp|TimeMs|date_texts|date_texts_without_zones|zone_file|zones'
unit+='|built_in_zones|zone_texts|log_escape|log_filter|log_test|LogWriterTest'
unit+='|service_flag_schedule|service_flag_state_test|ServiceFlagCall'
unit+='|ServiceFlagStart|schedules_test|Wakeup|cdr_durations|record_test'
unit+='|templates_test|destinations_test|NoticeEmails|Mime|QueueReport|Sntp'
unit+='|Statistics|Maintenance|MaintenanceClock)\.'
e2e='^e2e_(wakeup|service_flag|sntp_server)$'
midnight_e2e='^e2e_(mail|extension_call)$'

# The moments as "LABEL EPOCH" lines, from today's date.
moments=$(/usr/bin/python3 - <<'PY'
import datetime as dt
from zoneinfo import ZoneInfo
utc = dt.timezone.utc
now = dt.datetime.now(utc)
day = (now + dt.timedelta(days=1)).date()
out = []
for hms in ("00:00:30", "00:59:30", "09:59:30", "23:59:30"):
    h, m, s = map(int, hms.split(":"))
    out.append(("%s_UTC" % hms, dt.datetime(day.year, day.month, day.day, h, m, s, tzinfo=utc)))
year = now.year
while True:
    try:
        leap = dt.datetime(year, 2, 29, 23, 59, 30, tzinfo=utc)
    except ValueError:
        year += 1
        continue
    if leap > now:
        break
    year += 1
out.append(("29_February", leap))
# Each change of Europe/Berlin's offset in the next year, 30 s before it.
berlin = ZoneInfo("Europe/Berlin")
t = now.replace(minute=0, second=0, microsecond=0) + dt.timedelta(hours=1)
found = 0
while found < 2:
    before = (t - dt.timedelta(seconds=1)).astimezone(berlin).utcoffset()
    if t.astimezone(berlin).utcoffset() != before:
        out.append(("Berlin_%s" % t.strftime("%Y-%m-%d"), t - dt.timedelta(seconds=30)))
        found += 1
    t += dt.timedelta(hours=1)
for label, when in out:
    print(label, int(when.timestamp()))
PY
)
[ -n "$moments" ] || { echo "no moments computed"; exit 1; }

jobs=$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))
failed=()
mapfile -t lines <<<"$moments"
for line in "${lines[@]}"; do
  read -r label epoch <<<"$line"
  [ -n "${ANY_HOUR_ONLY:-}" ] && ! grep -qE "$ANY_HOUR_ONLY" <<<"$label" && continue
  # The offset is taken just before the run, so the clock reads the moment
  # as the checks start.
  offset=$((epoch - $(date +%s)))
  shifted() { LD_PRELOAD=$lib FAKETIME="+${offset}s" NO_FAKE_STAT=1 "$@"; }
  # The shift reaches a child process, or the moment is not tested at all.
  seen=$(shifted date +%s)
  if [ $((seen - epoch)) -lt 0 ] || [ $((seen - epoch)) -gt 60 ]; then
    echo "=== $label: the clock did not move (read $seen, wanted $epoch)"
    failed+=("$label")
    continue
  fi
  echo "=== $label (clock moved by ${offset} s)"
  log=$build/any-hour-$label.log
  regex="$unit|$e2e"
  [ "$label" = 23:59:30_UTC ] && regex+="|$midnight_e2e"
  if ! shifted ctest --test-dir "$build" -R "$regex" -j "$jobs" --timeout 300 \
    --output-on-failure >"$log" 2>&1; then
    failed+=("$label")
    grep -E "Failed|\*\*\*|Timeout" "$log" | grep -v "^ *[0-9]*% tests passed" | head -20
  fi
  tail -1 "$log"
done </dev/null
if [ ${#failed[@]} -gt 0 ]; then
  echo "any-hour: failed at ${failed[*]} (logs: $build/any-hour-*.log)"
  exit 1
fi
echo "any-hour: every moment passed"
