#!/usr/bin/env bash
# A recording on a disk that fills up in the middle: in a mount namespace of
# its own, a 64 KB tmpfs takes the file; the writer test of test_media
# (WavFiles.DiskFillingUpKeepsWhatReachedIt) checks the log line, the header
# that matches what reached the disk and the FileWritten report.
# Args: path of deravud (unused), build dir. Skipped without unshare -m.
set -u
build=$(cd "$2" && pwd)
if [ "${DERAVUD_DISK_INNER:-}" != 1 ]; then
  unshare -m true 2>/dev/null || { echo "no mount namespace: skipped"; exit 0; }
  DERAVUD_DISK_INNER=1 exec timeout 60 unshare -m -- bash "$0" "$1" "$2"
fi
small=$(mktemp -d)
trap 'umount "$small" 2>/dev/null; rmdir "$small"' EXIT
mount -t tmpfs -o size=64k tmpfs "$small" || { echo "no tmpfs: skipped"; exit 0; }
cd "$build" || exit 1
DERAVUD_FULL_DISK=$small ./test_media \
  --gtest_filter='WavFiles.DiskFillingUpKeepsWhatReachedIt' 2>&1 | tail -5
exit "${PIPESTATUS[0]}"
