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

# Each start of a program costs most of the run here: every object the cases need is compiled by one
# start of the compiler, a library is archived again only when a case changes it, and a layer that no
# case calls into or from is an empty library, written without a program.
source_of() {
  local object=$1 defines=$2 calls=$3
  {
    [ -n "$calls" ] && echo "extern void $calls(void);"
    echo "void ${object//-/_}_own(void) { ${calls:+$calls();} }"
    [ -n "$defines" ] && echo "void $defines(void) {}"
  } >"$work/$object.c"
}
source_of settings SettingsGetter ""
source_of margincall MarginCallSender ""
source_of rollover RolloverStep ""
for calls in SettingsGetter MarginCallSender; do source_of "model-$calls" "" "$calls"; done
for calls in RolloverStep __cxa_thread_atexit; do source_of "closing-$calls" "" "$calls"; done
(cd "$work" && "$cc" -c ./*.c) || exit 1
# library LAYER [OBJECT]: the layer's library, holding OBJECT (without, empty).
library() {
  printf '!<arch>\n' >"$work/libvantrel_$1.a"
  [ -z "${2:-}" ] || "$ar" rc "$work/libvantrel_$1.a" "$work/$2.o"
}
for name in framework resources records store delivery dialogs marginpass core; do library "$name"; done
for name in settings margincall rollover; do library "$name" "$name"; done

library model model-SettingsGetter
library closing
if ! out=$("$root/tools/check-layers-linked" "$work" "$nm"); then
  echo "a call down fails the check:"
  echo "$out"
  failed=1
fi

library model model-MarginCallSender
library closing closing-RolloverStep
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
library model model-SettingsGetter
library closing closing-__cxa_thread_atexit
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
