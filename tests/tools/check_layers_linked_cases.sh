#!/usr/bin/env bash
# The link check on libraries of its own, one per layer: a call down (model into settings) passes; a
# call up (model into margincall) and a call sideways (closing into rollover) fail, each named.
set -uo pipefail
root=$1
cc=$2
nm=$3
ar=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A layer's library: one object defining `defines` and calling `calls` (either may be empty). A library
# whose source a case leaves as it was is kept: each start of the compiler costs most of the run here.
layer() {
  local name=$1 defines=$2 calls=$3
  {
    [ -n "$calls" ] && echo "extern void $calls(void);"
    echo "void ${name}_own(void) { ${calls:+$calls();} }"
    [ -n "$defines" ] && echo "void $defines(void) {}"
  } >"$work/$name.c.new"
  if [ -f "$work/libvantrel_$name.a" ] && cmp -s "$work/$name.c.new" "$work/$name.c"; then return 0; fi
  mv "$work/$name.c.new" "$work/$name.c"
  rm -f "$work/libvantrel_$name.a"
  "$cc" -c "$work/$name.c" -o "$work/$name.o" && "$ar" rc "$work/libvantrel_$name.a" "$work/$name.o"
}
build() {
  for name in framework resources records store dialogs core; do layer "$name" "" ""; done
  layer settings SettingsGetter ""
  layer margincall MarginCallSender ""
  layer rollover RolloverStep ""
  layer model "" "$1"
  layer closing "" "$2"
}

build SettingsGetter ""
if ! out=$("$root/tools/check-layers-linked" "$work" "$nm"); then
  echo "a call down fails the check:"
  echo "$out"
  failed=1
fi

build MarginCallSender RolloverStep
out=$("$root/tools/check-layers-linked" "$work" "$nm")
status=$?
expected="closing calls rollover, which it does not link: RolloverStep
model calls margincall, which it does not link: MarginCallSender
2 call(s) into layers not linked"
if [ "$status" -ne 1 ] || ! diff -u <(echo "$expected" | sort) <(printf '%s\n' "$out" | sort); then
  echo "the calls up and sideways were not both named (status $status)"
  failed=1
fi

# A layer whose thread-local has a destructor (the runtime's registration of it) is named.
build SettingsGetter __cxa_thread_atexit
out=$("$root/tools/check-layers-linked" "$work" "$nm")
status=$?
expected="closing has a thread-local with a destructor, which keeps the module loaded until its thread ends"
if [ "$status" -ne 1 ] || [ "$out" != "$expected" ]; then
  echo "the thread-local with a destructor was not named (status $status):"
  echo "$out"
  failed=1
fi

[ "$failed" -eq 0 ] && echo "check-layers-linked cases: a call down passes, a call up and one sideways are named, and so is a thread-local with a destructor"
exit "$failed"
