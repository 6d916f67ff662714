// An INI file's text with one section put in place: the rest kept to the
// byte in every encoding the profile functions read, and what they read back
// from the result.
#include "IniSection.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

const std::string kLines = "size=3\r\ndata=00AB10\r\n";
const std::string kAdded = "[VSTChunk]\r\n" + kLines;

std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        bytes.push_back(bigEndian ? '\0' : c);
        bytes.push_back(bigEndian ? c : '\0');
    }
    return bytes;
}

// A value as the profile functions read it from the text written to a file.
std::string ReadBack(const std::string& text, const char* section, const char* key) {
    TempFolder folder;
    const std::wstring path = folder.File(L"t.ini");
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    const std::string narrow(path.begin(), path.end());
    char value[256] = "";
    ::GetPrivateProfileStringA(section, key, "", value, sizeof value, narrow.c_str());
    return value;
}

} // namespace

TEST(WithIniSection, ReplacesEverySectionOfTheNameAndKeepsTheRestToTheByte) {
    const struct {
        const char* what;
        std::string file;
        std::string expected;
    } cases[] = {
        {"an empty file", "", kAdded},
        {"no such section yet", "[device]\r\nasio=0\r\n", "[device]\r\nasio=0\r\n" + kAdded},
        {"the last line unended", "[device]\r\nasio=0", "[device]\r\nasio=0\r\n" + kAdded},
        {"the section at the end", "[device]\r\nasio=0\r\n[VSTChunk]\r\nsize=1\r\ndata=FF\r\n",
         "[device]\r\nasio=0\r\n" + kAdded},
        {"the section first", "[VSTChunk]\r\nsize=1\r\n\r\n[device]\r\nasio=0\r\n", "[device]\r\nasio=0\r\n" + kAdded},
        {"twice, in other cases, indented", "[vstchunk]\r\nsize=1\r\n[device]\r\nasio=0\r\n  [VSTCHUNK] ;x\r\ndata=0\r\n",
         "[device]\r\nasio=0\r\n" + kAdded},
        {"names that only begin alike", "[VSTChunk2]\r\na=1\r\n[VSTChun]\r\nb=2\r\n",
         "[VSTChunk2]\r\na=1\r\n[VSTChun]\r\nb=2\r\n" + kAdded},
        {"a line of it that looks half a header", "[VSTChunk]\r\n[broken\r\ndata=[x]\r\n[device]\r\nmidi=1\r\n",
         "[device]\r\nmidi=1\r\n" + kAdded},
        {"comments, blank lines and bare line feeds", "; kept\n\n[device]\nasio=0  \n[VSTChunk]\nsize=1\n[z]\n",
         "; kept\n\n[device]\nasio=0  \n[z]\n" + kAdded},
        {"keys before any section", "loose=1\r\n[VSTChunk]\r\nsize=1\r\n", "loose=1\r\n" + kAdded},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF[device]\r\nname=\xC3\xA9\r\n",
         "\xEF\xBB\xBF[device]\r\nname=\xC3\xA9\r\n" + kAdded},
        {"UTF-16, little-endian", Utf16("[device]\r\nasio=0\r\n[VSTChunk]\r\nsize=1\r\n", false),
         Utf16("[device]\r\nasio=0\r\n" + kAdded, false)},
        {"UTF-16, big-endian", Utf16("[VSTChunk]\r\nsize=1\r\n[device]\r\nasio=0", true),
         Utf16("[device]\r\nasio=0\r\n" + kAdded, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WithIniSection(c.file, "VSTChunk", kLines), c.expected);
    }
}

TEST(WithIniSection, TheProfileFunctionsReadTheResultInEveryEncoding) {
    const std::string file = "[device]\r\nasio=3\r\n[VSTChunk]\r\nsize=1\r\ndata=FF\r\n[other]\r\nkey=v\r\n";
    for (const std::string& encoded : {file, "\xEF\xBB\xBF" + file, Utf16(file, false)}) {
        const std::string replaced = WithIniSection(encoded, "VSTChunk", kLines);
        EXPECT_EQ(ReadBack(replaced, "VSTChunk", "size"), "3");
        EXPECT_EQ(ReadBack(replaced, "VSTChunk", "data"), "00AB10");
        EXPECT_EQ(ReadBack(replaced, "device", "asio"), "3");
        EXPECT_EQ(ReadBack(replaced, "other", "key"), "v");
    }
}

TEST(IniHexBlock, TwoUpperCaseDigitsAByte) {
    const unsigned char bytes[] = {0x00, 0xFF, 0xAB, 0x10, 0x09};
    EXPECT_EQ(IniHexBlock(bytes, sizeof bytes), "00FFAB1009");
    EXPECT_EQ(IniHexBlock(bytes, 0), "");
}
