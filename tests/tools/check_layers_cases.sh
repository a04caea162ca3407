#!/usr/bin/env bash
# The layer check on two small trees of its own: the clean one, with an include of every allowed kind,
# window calls where windows belong, host and bus codes by their names beside numbers that are no code
# (src/core/host_events.cpp) and a model that takes its settings handed in beside a read the check lists
# (src/model/margin_levels.cpp), passes; the other, with one fault of each kind, bare codes among them,
# fails and names every fault with its file and line, exactly as bad.expected lists them.
set -uo pipefail
root=$1
here=$(cd "$(dirname "$0")" && pwd)
failed=0

if ! out=$("$root/tools/check-layers" "$here/layers/clean"); then
  echo "the clean tree fails the check:"
  echo "$out"
  failed=1
fi

out=$("$root/tools/check-layers" "$here/layers/bad")
status=$?
if [ "$status" -ne 1 ]; then
  echo "the tree with faults ended the check with status $status, not 1"
  failed=1
fi
if ! diff -u "$here/layers/bad.expected" <(printf '%s\n' "$out"); then
  echo "the check named other faults than bad.expected lists (- expected, + named)"
  failed=1
fi

[ "$failed" -eq 0 ] && echo "check-layers cases: the clean tree passes, every fault of the other is named"
exit "$failed"
