#!/usr/bin/env bash
# tools/own-display with tools/test-program as the tests run them, on program_faults.cpp's program:
# - a test on a seat that CTest kills at its time limit, in the middle of a test, leaves its seat's Wine
#   server running; the seat's next test still starts and passes, and no server of the seat is left;
# - a second run on a prefix in use by a run that still runs fails, saying so, and leaves the first one's
#   server alone;
# - a prefix whose Wine server cannot start (another user's folder): the test fails, and its output, not
#   only the prefix's log, says why.
#
# Usage: own_display_cases.sh ROOT EMULATOR PROGRAM FOLDER   (FOLDER: the cases' own, made afresh)
set -uo pipefail
root=$1 emulator=$2 program=$3 folder=$4
failed=0
source "$root/tools/common.sh"
unset VANTREL_TIME_LIMIT VANTREL_TIME_SCALE
# The folder's prefixes are the cases' own; servers of them left by an earlier run of the cases end first.
for prefix in "$folder"/seat-1 "$folder"/shared "$folder"/foreign; do
  if [ -d "$prefix" ] && WINEPREFIX=$prefix "$WINESERVER" -k 2>/dev/null; then
    WINEPREFIX=$prefix "$WINESERVER" -w
  fi
done
rm -rf "$folder"
mkdir -p "$folder"
# check CASE OUTPUT PATTERN...: the output holds a line matching each pattern (grep -E), or the case fails.
check() {
  local name=$1 out=$2 line wrong=0
  shift 2
  for line in "$@"; do
    if ! grep -qE "$line" <<<"$out"; then
      echo "$name: no line matches $line"
      wrong=1
    fi
  done
  return "$wrong"
}

# The seat: CTest's own run of two tests on one seat, the first killed at its time limit of 30 s while
# its program hangs in its second test, the second one sound.
seat=("$root/tools/own-display" --seat "$folder/seat" "$root/tools/test-program" "$emulator" "$program")
{
  printf 'add_test(stopped'
  printf ' [[%s]]' "${seat[@]}"
  printf ')\nset_tests_properties(stopped PROPERTIES TIMEOUT 30 RESOURCE_GROUPS seats:1 ENVIRONMENT VANTREL_FAULT=hang)\n'
  printf 'add_test(next'
  printf ' [[%s]]' "${seat[@]}"
  printf ')\nset_tests_properties(next PROPERTIES RESOURCE_GROUPS seats:1 DEPENDS stopped)\n'
} >"$folder/CTestTestfile.cmake"
echo '{"version": {"major": 1, "minor": 0}, "local": [{"seats": [{"id": "1", "slots": 1}]}]}' >"$folder/seats.json"
out=$(cd "$folder" && ctest --resource-spec-file seats.json --output-on-failure 2>&1)
wrong=0
check "a seat's test killed at its time limit" "${out//$'\r'/}" '^1/2 Test #1: stopped [ .]*\*\*\*Timeout' \
      '^\[ RUN      \] Faults\.Second' '^2/2 Test #2: next [ .]*Passed' || wrong=1
if WINEPREFIX=$folder/seat-1 "$WINESERVER" -k 2>/dev/null; then
  echo "a seat's test killed at its time limit: a Wine server of the seat runs after the seat's last test"
  wrong=1
fi
if ((wrong)); then
  sed 's/^/  | /' <<<"$out"
  echo "  the seat's log ($folder/seat-1.log):"
  tail -n 20 "$folder/seat-1.log" 2>/dev/null | sed 's/^/  | /'
  failed=1
fi

# A prefix in use by a run that still runs: a second run on it fails, saying so, and leaves the first one's
# server and display alone.
shared=$folder/shared
"$root/tools/own-display" "$shared" sleep 60 >/dev/null 2>&1 &
first=$!
for _ in $(seq 300); do
  read -r _ _ xvfb _ 2>/dev/null <"$shared.holder" && [ -n "$xvfb" ] && break
  sleep 0.1
done
out=$("$root/tools/own-display" "$shared" true 2>&1)
status=$?
wrong=0
check "a prefix in use" "$out" "^own-display: the prefix .*/shared is in use by the run of process $first$" || wrong=1
if ((status != 1)); then
  echo "a prefix in use: status $status, not 1"
  wrong=1
fi
if ! WINEPREFIX=$shared "$WINESERVER" -k 2>/dev/null; then
  echo "a prefix in use: the server of the run that holds it did not outlive the second run"
  wrong=1
fi
kill "$first" 2>/dev/null
wait "$first"
if ((wrong)); then
  sed 's/^/  | /' <<<"$out"
  failed=1
fi

# A prefix of another user's: Wine's server refuses it. Made so as the system's own user does, as root;
# any other user is given the root folder, which is not theirs.
foreign=$folder/foreign
if ((EUID == 0)); then
  mkdir -p "$foreign" && chown 65534 "$foreign"
else
  ln -s / "$foreign"
fi
out=$("$root/tools/own-display" "$foreign" "$root/tools/test-program" "$emulator" "$program" 2>&1)
status=$?
wrong=0
if ((status != 1)); then
  echo "a Wine server that cannot start: status $status, not 1"
  wrong=1
fi
# The folder's name is taken as it stands.
quoted=$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$foreign")
check "a Wine server that cannot start" "$out" \
      "^own-display: the display and the Wine server of $quoted did not start; what the start wrote to $quoted\.log:$" \
      "^  wineserver: $quoted is not owned by you$" \
      "^  the Wine server of $quoted did not start \(wineserver -p: exit status 1\)$" || wrong=1
if ((wrong)); then
  sed 's/^/  | /' <<<"$out"
  failed=1
fi
((EUID == 0)) && chown "$EUID" "$foreign"
[ "$failed" -eq 0 ] && echo "own-display cases: a seat's test killed at its time limit left the seat to the next test, which passed; a prefix in use was left to its run; a server that could not start was named in the test's output"
exit "$failed"
