// A file read whole, and a file written whole or not at all: the new bytes
// go to a file of their own beside it, are flushed to the disk, and only
// then take its place in one step. A full disk, a crash or another program
// replacing the same file at the same moment never leaves it cut short: it
// holds the old bytes or the new ones. Narrow paths, as the profile
// functions take them.
#pragma once

#include <windows.h>

#include <string>

// 0 with the file's bytes (none for a missing file), or the system's error.
DWORD ReadWholeFile(const std::string& path, std::string& bytes);
// 0 once the file holds the bytes, or the system's error with the file as it
// was. A read-only file is not replaced.
DWORD ReplaceWholeFile(const std::string& path, const std::string& bytes);
