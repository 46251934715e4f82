# The time the fuzz stages (core_fuzz, text_fuzz, sip_fuzz, snmp_fuzz) may
# spend fuzzing, from one budget. Every target runs a fixed seed and run
# count, so a quiet machine ends each by its count and the run repeats; the
# time cap only ends a slow machine's run early, inside the same sequence.
# DERAVUD_FUZZ_SECONDS (default 150) is the longest that any one stage
# fuzzes, building excluded; a stage that runs its targets in waves gives
# each wave its share.
fuzz_budget_seconds=${DERAVUD_FUZZ_SECONDS:-150}

# fuzz_target_seconds TARGETS PARALLEL: the time cap of each target of a
# stage that runs TARGETS targets, PARALLEL at a time (at least 5 s).
fuzz_target_seconds() {
  local waves=$((($1 + $2 - 1) / $2)) s
  s=$((fuzz_budget_seconds / waves))
  [ "$s" -lt 5 ] && s=5
  echo "$s"
}
