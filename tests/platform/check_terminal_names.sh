#!/usr/bin/env bash
# The module imports the terminal's C++ functions under the names the terminal's own (the platform's)
# compiler gives them, through the pairs of src/platform/vazozu.def. This check asks a second compiler,
# clang for the platform's ABI, what those names are for the module's declarations and fails, naming the
# function, when a declaration no longer gives the name the pairs import. It then builds the library as
# that compiler builds it from the declarations, a stub whose functions answer fixed values, and loads
# Vantrel.dll against it under Wine: every import must resolve into the stub.
#
#   check_terminal_names.sh SOURCE_DIR BUILD_DIR [--print-def]
#
# --print-def prints the pairs that the declarations give, in vazozu.def's form, and checks nothing;
# --names-only compares the names and builds and loads nothing.
set -euo pipefail
export LC_ALL=C
src=$1 build=$2 mode=${3:-}
bin=$build/bin work=$build/terminal-names
def=$src/src/platform/vazozu.def
library=VAzozu.dll
rm -rf "$work"
mkdir -p "$work/load"

# mingw's headers stand in for the platform's own; their intrinsics need clang's GNU reading of them.
clang_flags=(--target=x86_64-pc-windows-msvc -std=c++17 -O1 -fno-ms-compatibility -DWIN32_LEAN_AND_MEAN
             -isystem /usr/x86_64-w64-mingw32/include -I"$src/src")
functions=$src/tests/platform/terminal_functions.cpp

# The names each compiler gives the declared functions, with each function's qualified name.
clang "${clang_flags[@]}" -c "$functions" -o "$work/functions.obj" &
platform_compiler=$!
x86_64-w64-mingw32-g++ -std=c++17 -DWIN32_LEAN_AND_MEAN -I"$src/src" -c "$functions" -o "$work/functions.o"
wait "$platform_compiler"
llvm-nm -u "$work/functions.obj" | awk '{ print $NF }' | sed 's/^__imp_//' | sort -u >"$work/platform.names"
x86_64-w64-mingw32-nm -u "$work/functions.o" | awk '{ print $NF }' | sed 's/^__imp_//' | grep '^_Z' | sort -u \
  >"$work/module.names"

# "name<TAB>qualified name<TAB>signature" of platform names, read back by llvm-undname.
undecorate() {
  [ -s "$1" ] || return 0
  xargs llvm-undname <"$1" 2>&1 | awk '
    NF == 0 { next }
    name == "" { name = $0; next }
    { head = $0; sub(/\(.*/, "", head); n = split(head, word, " ")
      printf "%s\t%s\t%s\n", name, word[n], $0; name = "" }'
}
# "name<TAB>qualified name" of the module's compiler's names.
demangle() {
  [ -s "$1" ] || return 0
  paste "$1" <(x86_64-w64-mingw32-c++filt <"$1" | sed 's/(.*//')
}

undecorate "$work/platform.names" | sort -t$'\t' -k2,2 >"$work/platform.tsv"
demangle "$work/module.names" | sort -t$'\t' -k2,2 >"$work/module.tsv"
join -t$'\t' -1 2 -2 2 -o 0,1.1,2.1,2.3 "$work/module.tsv" "$work/platform.tsv" >"$work/declared.tsv"

if [ "$mode" = --print-def ]; then
  echo "LIBRARY $library"
  echo "EXPORTS"
  awk -F'\t' '{ printf "    %s == %s\n", $2, $3 }' "$work/declared.tsv"
  grep -E '^[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*$' "$def" || true
  exit 0
fi

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The pairs as vazozu.def has them: "qualified<TAB>module's name<TAB>platform's name<TAB>signature".
grep -E '^[[:space:]]+[^;[:space:]]+[[:space:]]*==' "$def" | awk '{ print $1 "\t" $3 }' >"$work/def.pairs"
cut -f2 "$work/def.pairs" >"$work/def.platform.names"
undecorate "$work/def.platform.names" >"$work/def.platform.tsv"
awk -F'\t' 'NR == FNR { qualified[$1] = $2; signature[$1] = $3; next }
            { print qualified[$2] "\t" $1 "\t" $2 "\t" signature[$2] }' "$work/def.platform.tsv" "$work/def.pairs" |
  sort -t$'\t' -k1,1 >"$work/def.tsv"

# Every declared function against its pair, by its qualified name.
while IFS=$'\t' read -r qualified module platform signature; do
  pair=$(awk -F'\t' -v q="$qualified" '$1 == q' "$work/def.tsv")
  if [ -z "$pair" ]; then
    fail "$qualified: declared as $signature ($platform), but vazozu.def imports no such function"
    continue
  fi
  IFS=$'\t' read -r _ defModule defPlatform defSignature <<<"$pair"
  if [ "$platform" != "$defPlatform" ]; then
    fail "$qualified: the declaration is $signature ($platform); the terminal's library exports $defSignature ($defPlatform)"
  fi
  if [ "$module" != "$defModule" ]; then
    fail "$qualified: the module calls it as $module, vazozu.def pairs $defModule"
  fi
done <"$work/declared.tsv"
while IFS=$'\t' read -r qualified _ platform signature; do
  if ! cut -f1 "$work/declared.tsv" | grep -qxF -- "$qualified"; then
    fail "$qualified: vazozu.def imports $signature ($platform), but the module declares no such function (its namespace, class or name changed?)"
  fi
done <"$work/def.tsv"

if [ "$mode" = --names-only ]; then
  echo "$failures names differ"
  [ "$failures" -eq 0 ]
  exit
fi

# The library as the platform's compiler builds it from the declarations.
clang "${clang_flags[@]}" -c "$src/tests/platform/vazozu_stub.cpp" -o "$work/stub.obj"
lld-link /nologo /dll /noentry /nodefaultlib /machine:x64 /out:"$work/load/$library" "$work/stub.obj"

exports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[/ { print $NF }' | sort -u; }
imports() {  # the names a DLL imports from one library
  x86_64-w64-mingw32-objdump -p "$1" | awk -v lib="$2" '
    /DLL Name:/ { inside = (tolower($3) == tolower(lib)); next }
    inside && /^\t[0-9a-f]+\t/ && NF >= 3 { print $NF }
    inside && NF == 0 { inside = 0 }' | sort -u
}
exports "$work/load/$library" >"$work/stub.exports"
exports "$bin/$library" >"$work/standin.exports"
{ cut -f3 "$work/def.tsv"; grep -E '^[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*$' "$def" | tr -d ' \t'; } | sort -u \
  >"$work/def.exports"
while read -r name; do
  grep -qxF -- "$name" "$work/stub.exports" || fail "$name: vazozu.def imports it, the stub built from the declarations does not export it"
  grep -qxF -- "$name" "$work/standin.exports" || fail "$name: vazozu.def imports it, the stand-in $bin/$library does not export it"
done <"$work/def.exports"

# What Vantrel.dll imports: from the library only names the stub exports, and nowhere a name of the
# module's own compiler.
imports "$bin/Vantrel.dll" "$library" >"$work/vantrel.imports"
while read -r name; do
  grep -qxF -- "$name" "$work/stub.exports" || fail "Vantrel.dll imports $name from $library, which the stub does not export"
done <"$work/vantrel.imports"
if x86_64-w64-mingw32-objdump -p "$bin/Vantrel.dll" | awk '/^\t[0-9a-f]+\t/ && $NF ~ /^_Z/ { print $NF; found = 1 } END { exit !found }' \
  >"$work/itanium.imports"; then
  while read -r name; do fail "Vantrel.dll imports $name under the module's compiler's name"; done <"$work/itanium.imports"
fi

echo "Vantrel.dll imports from $library, read back by llvm-undname:"
grep '^?' "$work/vantrel.imports" >"$work/vantrel.decorated" || true
undecorate "$work/vantrel.decorated" >"$work/vantrel.signatures"
awk -F'\t' '{ print "  " $3 }' "$work/vantrel.signatures"
if [ "$(wc -l <"$work/vantrel.signatures")" -ne "$(wc -l <"$work/vantrel.decorated")" ] ||
  grep -q $'\terror' "$work/vantrel.signatures"; then
  fail "llvm-undname could not read back every name Vantrel.dll imports from $library"
fi
grep -v '^?' "$work/vantrel.imports" | sed 's/^/  /' || true

# Loaded under Wine from a folder that holds the stub: every import resolves into it.
cp "$bin/Vantrel.dll" "$bin/names_loader.exe" "$work/load/"
if ! (cd "$work/load" && "$build/wine-run" ./names_loader.exe Vantrel.dll "$library"); then
  fail "Vantrel.dll does not load against the stub of $library"
fi

total=$(wc -l <"$work/def.exports")
echo "$((total - failures < 0 ? 0 : total - failures)) names agreed, $failures failed"
[ "$failures" -eq 0 ]
