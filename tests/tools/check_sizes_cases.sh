#!/usr/bin/env bash
# The size check on two small trees it writes: in the clean one every function has at most 80 lines and
# every class at most 150 members, though braces stand in comments, strings, characters, a raw string and
# a preprocessor line, a table of data runs over 100 lines, a constructor sets members with braces and a
# nested type holds members that would put its class over; the other has a function of 81 lines, a class
# of 151 members and a known function (the first the check lists) grown past its length, and the check
# names exactly those.
set -uo pipefail
root=$1
trees=$(mktemp -d)
trap 'rm -rf "$trees"' EXIT
failed=0

# A function of `lines` lines whose body hides braces from a reader that counts them blindly.
function_of() {
  local name=$1 lines=$2 i
  echo "int $name(int x) {"
  echo '    const char* open = "{{{";  // } a comment'
  echo "    const char close = '}';"
  echo '    const char* raw = R"x(}})x";'
  echo '#define BRACE {'
  echo "    x += 1'000;  /* { */"
  for ((i = 7; i < lines; i++)); do echo "    x += $i;"; done
  echo "}"
}
# A class of `members` members: names of one declaration, functions with bodies, a nested type of more.
class_of() {
  local name=$1 members=$2 i
  echo "class $name {"
  echo "public:"
  echo "    $name() : a0{1}, a1(2) {}"
  echo "    int a0, a1;"
  echo "    struct Nested {"
  for ((i = 0; i < 100; i++)); do echo "        int n$i;"; done
  echo "    };"
  echo "private:"
  for ((i = 4; i < members; i++)); do echo "    int Get$i() const { return $i; }"; done
  echo "};"
}

mkdir -p "$trees/clean/src/a" "$trees/bad/src/a"
{
  function_of Long 80
  echo "const int kTable[] = {"
  for ((i = 0; i < 100; i++)); do echo "    $i,"; done
  echo "};"
  class_of Wide 150
} >"$trees/clean/src/a/clean.cpp"
{
  function_of TooLong 81
  class_of TooWide 151
} >"$trees/bad/src/a/bad.cpp"
# A known function may keep its length but not grow: the first of the check's table, one line longer
# (none once the table is empty).
read -r knownFile knownName knownLines < <(sed -n "/^known='/,/^'/p" "$root/tools/check-sizes" | grep '^src/' | head -1)
grown=
if [ -n "${knownFile:-}" ]; then
  mkdir -p "$trees/bad/$(dirname "$knownFile")"
  function_of "$knownName" $((knownLines + 1)) >"$trees/bad/$knownFile"
  grown="
check-sizes: $knownFile:1: $knownName is $((knownLines + 1)) lines long (most: 80)"
fi

if ! out=$("$root/tools/check-sizes" "$trees/clean" 2>&1) || grep -q '^check-sizes: src/[^ ]*:[0-9]*:' <<<"$out"; then
  echo "the clean tree fails the check:"
  echo "$out"
  failed=1
fi

out=$("$root/tools/check-sizes" "$trees/bad" 2>&1)
status=$?
out=$(grep -v 'no longer over 80 lines' <<<"$out")
expected='check-sizes: src/a/bad.cpp:1: TooLong is 81 lines long (most: 80)
check-sizes: src/a/bad.cpp:82: TooWide has 151 members (most: 150)'"$grown"
if [ "$status" -ne 1 ]; then
  echo "the tree with faults ended the check with status $status, not 1"
  failed=1
fi
if ! diff -u <(printf '%s\n' "$expected") <(printf '%s\n' "$out"); then
  echo "the check named other faults than expected (- expected, + named)"
  failed=1
fi

[ "$failed" -eq 0 ] && echo "check-sizes cases: the clean tree passes, every fault of the other is named"
exit "$failed"
