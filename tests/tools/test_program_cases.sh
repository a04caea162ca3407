#!/usr/bin/env bash
# tools/test-program on a program of its own (program_faults.cpp) whose second test goes wrong in each
# way a run can fall short, a test that does not end by the time limit among them: each run fails, saying
# how; the sound run passes, and ends with the program even when a process it left holds its output.
#
# Usage: test_program_cases.sh ROOT EMULATOR PROGRAM
set -uo pipefail
root=$1 emulator=$2 program=$3
failed=0
# The time limit of each case is its own, not that of the run the cases are a test of.
unset VANTREL_TIME_LIMIT VANTREL_TIME_SCALE
# FAULT|ENVIRONMENT|STATUS|LINES...: the status the run ends with and the lines its output must hold.
cases=(
  "||0|^All 3 tests of program_faults ran\.$"
  "fail||1|^program_faults: exit status 1$"
  "exit||1|^program_faults: ended without its summary of every test it holds: 1 tests ended, 2 started \(exit status 0\)$|^program_faults: the last test started: Faults\.Second$"
  "access||70|^program_faults crashed in test Faults\.Second: exception 0xC0000005 \(access violation\) at program_faults\.exe\+0x[0-9A-F]+$"
  "overflow||70|^program_faults crashed in test Faults\.Second: exception 0xC00000FD \(stack overflow\) at program_faults\.exe\+0x[0-9A-F]+$"
  "thread||70|^program_faults crashed in test Faults\.Second: exception 0xC0000005 \(access violation\) at program_faults\.exe\+0x[0-9A-F]+$"
  "after||70|^All 3 tests of program_faults ran\.$|^program_faults crashed: exception 0xC0000005 \(access violation\) at program_faults\.exe\+0x[0-9A-F]+$|^program_faults: exit status 70$"
  "|GTEST_FILTER=Faults.First:Faults.Third|1|^Only 2 of the 3 tests of program_faults ran\.$|^program_faults: did not run every test it holds \(exit status 1\)$"
  "hang|VANTREL_TIME_LIMIT=3/60|124|^program_faults: stopped at its time limit of 3 s in test Faults\.Second \(1 tests ended\)$"
  "hang|VANTREL_TIME_LIMIT=2/60 VANTREL_TIME_SCALE=2|124|^program_faults: stopped at its time limit of 4 s in test Faults\.Second \(1 tests ended\)$"
  "hang|VANTREL_TIME_LIMIT=2/3 VANTREL_TIME_SCALE=4|124|^program_faults: stopped at its time limit of 3 s in test Faults\.Second \(1 tests ended\)$"
  "|VANTREL_TIME_LIMIT=60/60|0|^All 3 tests of program_faults ran\.$"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r fault environment expected lines <<<"$entry"
  read -ra assignments <<<"$environment"
  out=$(env VANTREL_FAULT="$fault" "${assignments[@]}" "$root/tools/test-program" "$emulator" "$program" 2>&1)
  status=$?
  out=${out//$'\r'/}
  name="${fault:-the sound run}${environment:+ with $environment}"
  wrong=0
  if [ "$status" != "$expected" ]; then
    echo "$name: status $status, not $expected"
    wrong=1
  fi
  IFS='|' read -ra wanted <<<"$lines"
  for line in "${wanted[@]}"; do
    if ! grep -qE "$line" <<<"$out"; then
      echo "$name: no line matches $line"
      wrong=1
    fi
  done
  if ((wrong)); then
    sed 's/^/  | /' <<<"$out"
    failed=1
  fi
done
# Wine's services, when the program is the one that starts them, outlive it holding its output: the run
# ends with the program, not with them. A process of the emulator's that holds the output 30 s stands in.
lingering=$(mktemp -d)
cat >"$lingering/emulator" <<EOF
#!/usr/bin/env bash
(sleep 30 && touch "$lingering/ended") &
echo \$! >"$lingering/pid"
exec "$emulator" "\$@"
EOF
chmod +x "$lingering/emulator"
out=$("$root/tools/test-program" "$lingering/emulator" "$program" 2>&1)
status=$?
if [ -e "$lingering/ended" ]; then
  echo "a process left holding the output: the run waited for it to end (status $status)"
  failed=1
elif [ "$status" != 0 ]; then
  echo "a process left holding the output: status $status, not 0"
  sed 's/^/  | /' <<<"$out"
  failed=1
fi
pkill -P "$(cat "$lingering/pid")" 2>/dev/null
rm -rf "$lingering"
[ "$failed" -eq 0 ] && echo "test-program cases: each run that fell short failed, saying how; the sound run passed"
exit "$failed"
