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

// Writes the bytes into the replacement file of `path` and flushes it to the disk; the replacement file is
// removed when not every byte reached the disk. 0, or the failed step's error.
DWORD WriteReplacement(const std::string& path, const void* bytes, DWORD length);

// Puts a replacement file already written whole in place of `path`, with the attributes of the file it
// replaces (a read-only file stays read-only); it is removed when the move fails. 0, or the move's error.
DWORD PutReplacementInPlace(const std::string& replacement, const std::string& path);

// Appends the bytes to the end of `path`, which is made when missing. When not every byte reached the
// disk the file is cut back to what it held (and a file this call made is removed), so whoever reads it
// never meets part of a line. 0, or the failed step's error.
DWORD AppendWhole(const std::string& path, const void* bytes, DWORD length);
