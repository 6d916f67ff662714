// An INI file's text with one section put in place of what it held. The rest
// of the file (its other sections, comments, blank lines and line ends)
// stays as it was to the byte, and so does its encoding: ANSI or UTF-8 as
// bytes, UTF-16 of either byte order after its byte order mark, as the
// profile functions read them (an odd last byte of UTF-16 goes). Sections
// are found as the profile functions find them: a line whose first non-blank
// character is '[', named up to the first ']', compared without regard to
// case.
#pragma once

#include <cstddef>
#include <string>

// Every section called `section` goes, and one with `lines` (ASCII
// "key=value\r\n" lines) ends the file.
std::string WithIniSection(const std::string& file, const std::string& section, const std::string& lines);

// A hex block as the INI file keeps it: two upper-case hex digits a byte.
std::string IniHexBlock(const void* bytes, size_t length);
