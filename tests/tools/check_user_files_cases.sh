#!/usr/bin/env bash
# The check of the files users hand the module (tools/check-user-files) on two small trees it writes: in
# the clean one the reader reads, the other files open files only to write them, and the names of reads
# stand in comments and strings, as a member's name and in a declaration; the other reads past the reader
# in every way the check knows, and the check names exactly those, by file, line and call.
set -uo pipefail
root=$1
trees=$(mktemp -d)
trap 'rm -rf "$trees"' EXIT
failed=0

for tree in clean bad; do
  mkdir -p "$trees/$tree/src/framework/support" "$trees/$tree/src/settings"
  # The files allowed to read stand in both trees, or the check names them as gone.
  for allowed in $(sed -n 's/^    "\(src\/[^"]*\)": .*/\1/p' "$root/tools/check-user-files"); do
    mkdir -p "$(dirname "$trees/$tree/$allowed")"
    echo 'void Reads() { FILE* f = fopen("x", "rb"); fread(nullptr, 1, 1, f); }' >"$trees/$tree/$allowed"
  done
done
cat >"$trees/clean/src/settings/writes.cpp" <<'EOF'
// fopen(path, "r") and GetPrivateProfileStringA in a comment; ReadFile( too.
/* CreateFileA(path, GENERIC_READ, ...) */
const char* kText = "fopen(path, \"r\") ReadFile( GetPrivateProfileIntA(";
const char* kRaw = R"x(std::ifstream in(path); fread()x";
void Writes(const char* path) {
    FILE* file = fopen(path, "wt");
    FILE* binary = _wfopen(L"x", L"wb");
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    HANDLE log = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    WritePrivateProfileStringA("S", "k", "v", path);
    reader.ReadFile(path);
    reader->fread();
    Settings::GetProfileName();
}
DWORD ReadFile(const char* path);
EOF
cat >"$trees/bad/src/settings/reads.cpp" <<'EOF'
void Reads(const char* path, const char* mode) {
    FILE* file = fopen(path, "r");
    FILE* other = fopen(path, mode);
    FILE* update = fopen(path, "a+");
    HANDLE handle = CreateFileA(path,
                                GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE any = CreateFileW(L"x", access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ::ReadFile(handle, buffer, 1, &read, nullptr);
    fread(buffer, 1, 1, file);
    GetPrivateProfileStringA("S", "k", "", buffer, 1, path);
    GetPrivateProfileSectionNamesA(buffer, 1, path);
    YGetPrivateProfileSection(path, "S", buffer, 1);
    std::ifstream in(path);
}
EOF
expected='src/settings/reads.cpp:2: fopen
src/settings/reads.cpp:3: fopen
src/settings/reads.cpp:4: fopen
src/settings/reads.cpp:5: CreateFileA
src/settings/reads.cpp:7: CreateFileW
src/settings/reads.cpp:8: ReadFile
src/settings/reads.cpp:9: fread
src/settings/reads.cpp:10: GetPrivateProfileStringA
src/settings/reads.cpp:11: GetPrivateProfileSectionNamesA
src/settings/reads.cpp:12: YGetPrivateProfileSection
src/settings/reads.cpp:13: std::ifstream'

if ! out=$(python3 "$root/tools/check-user-files" "$trees/clean" 2>&1); then
  echo "FAIL: the clean tree was refused:"
  echo "$out"
  failed=1
fi
out=$(python3 "$root/tools/check-user-files" "$trees/bad" 2>&1)
status=$?
named=$(echo "$out" | sed -n 's/^\(src\/[^:]*:[0-9]*: [^ ]*\) reads a file past .*/\1/p')
if ((status == 0)) || [ "$named" != "$expected" ]; then
  echo "FAIL: the reads past the reader were not named exactly (status $status):"
  echo "$out"
  failed=1
fi
# A file allowed to read that is no longer there is named as one to take out.
rm "$trees/clean/src/delivery/db_keeping_file.cpp"
if python3 "$root/tools/check-user-files" "$trees/clean" >/dev/null 2>&1; then
  echo "FAIL: an allowed file that is gone was not named"
  failed=1
fi
exit "$failed"
