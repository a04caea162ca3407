#!/usr/bin/env bash
# The names check fails, naming the function, when a declaration of the terminal's library changes its
# result or argument type, or its namespace for a class. Each case alters a copy of the declarations and
# expects the check to refuse them with the function's name.
#
#   check_names_cases.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1 work=$2
rm -rf "$work"

# name | expected in the failure | edit of vazozu.h (sed)
cases=(
  "result type|ycontrols::SearchLB::IsFiltered: the declaration is|s/bool IsFiltered(HWND window)/BOOL IsFiltered(HWND window)/"
  "argument type|ycontrols::vovuv::DrawTextInCell: the declaration is|s/HFONT font, COLORREF color)/HFONT font, int color)/"
  "class for namespace|ycontrols::SearchLB::Create: the declaration is public: static|/^namespace SearchLB {/,/^}  \/\/ namespace SearchLB/{s/^namespace SearchLB {/struct SearchLB {/;s/^}  \/\/ namespace SearchLB/};/;s/^VAZOZU_API/static VAZOZU_API/;s/^constexpr/static constexpr/}"
  "namespace left out|ycontrols::vlists::Refill: vazozu.def imports|s/^VAZOZU_API void Refill(HWND window);/} }  namespace vlists { VAZOZU_API void Refill(HWND window); }  namespace ycontrols { namespace vlists {/"
)
# Each case in a copy of its own, all at once.
run_case() {
  local name=$1 edit=$2 copy=$3
  mkdir -p "$copy/src/platform" "$copy/tests/platform"
  sed "$edit" "$src/src/platform/vazozu.h" >"$copy/src/platform/vazozu.h"
  cp "$src/src/platform/vazozu.def" "$copy/src/platform/"
  # The list of functions names Refill where the altered declaration now puts it.
  sed 's/&ycontrols::vlists::Refill/\&::vlists::Refill/' "$src/tests/platform/terminal_functions.cpp" \
    >"$copy/tests/platform/terminal_functions.cpp"
  [ "$name" = "namespace left out" ] || cp "$src/tests/platform/terminal_functions.cpp" "$copy/tests/platform/"
  if bash "$src/tests/platform/check_terminal_names.sh" "$copy" "$copy/build" --names-only >"$copy/output" 2>&1; then
    echo passed >"$copy/result"
  else
    echo failed >"$copy/result"
  fi
}
for entry in "${cases[@]}"; do
  IFS='|' read -r name expected edit <<<"$entry"
  run_case "$name" "$edit" "$work/${name// /-}" &
done
wait

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name expected edit <<<"$entry"
  copy=$work/${name// /-}
  if cmp -s "$src/src/platform/vazozu.h" "$copy/src/platform/vazozu.h"; then
    echo "FAILED: $name: the edit changed nothing"; failed=$((failed + 1))
  elif [ "$(cat "$copy/result")" = passed ]; then
    echo "FAILED: $name: the check passed"; failed=$((failed + 1))
  elif ! grep -qF -- "$expected" "$copy/output"; then
    echo "FAILED: $name: the check did not say \"$expected\":"; cat "$copy/output"; failed=$((failed + 1))
  else
    echo "ok: $name"; grep '^FAILED' "$copy/output" | sed 's/^/    /'
  fi
done
echo "$((${#cases[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
