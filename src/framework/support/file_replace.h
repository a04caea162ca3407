// A file the module keeps (the journal, the settings, an export) is replaced only by a whole new one: the
// new content is written beside it and put in its place by one move, so a disk that fills, turns
// read-only or loses its folder midway leaves the previous file as it was.
#pragma once

#include <windows.h>

#include <string>

// The name of the file the new content is written to before it takes the place of `path`.
std::string ReplacementFileFor(const std::string& path);

// Writes the bytes into the replacement file and puts it in place of `path` when every byte reached the
// disk and the file was closed; the replacement file is removed otherwise. 0, or the failed step's error.
DWORD ReplaceFileWhole(const std::string& path, const void* bytes, DWORD length);

// Puts a replacement file already written whole in place of `path`; it is removed when the move fails.
// 0, or the move's error.
DWORD PutReplacementInPlace(const std::string& replacement, const std::string& path);
