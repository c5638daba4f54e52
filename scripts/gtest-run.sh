#!/usr/bin/env bash
# Runs a GoogleTest program under the given runner and passes on its status, failing also
# when the program did not come to its summary: a program that crashes under Wine can end
# with status 0, and the cases after the crash would then count as passed without running.
#   gtest-run.sh RUNNER PROGRAM [ARGUMENTS...]
set -u
out=$(mktemp "${TMPDIR:-/tmp}/gtest-run.XXXXXX")
trap 'rm -f "$out"' EXIT
"$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ] && ! grep -q '^\[  PASSED  \] [0-9]* tests\?\.' "$out"; then
  echo "gtest-run: the program ended without its summary line; it did not run to its end" >&2
  status=1
fi
# A filter that matches no case (a program that could not list its cases) runs nothing.
if [ "$status" -eq 0 ] && grep -q '^\[==========\] 0 tests from' "$out"; then
  echo "gtest-run: no test case matched the filter" >&2
  status=1
fi
exit "$status"
