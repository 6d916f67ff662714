/*
 * Puts one section of an INI file's text in place, working in the file's own code units.
 * WithIniSection reads the byte order mark: byte text goes straight to Replaced, while UTF-16 goes
 * through Units, Replaced and Bytes in the same byte order. Replaced keeps every line outside the
 * named section, uses Header to see where sections begin, and appends the new section last.
 */
#include "IniSection.h"

#include <cstdint>

namespace {

bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\r'; }

char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The line [begin, end) as a section header: -1 none, 1 the section's, 0
// another's.
template <typename Text>
int Header(const Text& text, size_t begin, size_t end, const std::string& section) {
    while (begin < end && IsBlank(text[begin])) ++begin;
    // A blank line, or one whose first non-blank character is not '[', is no header and leaves the
    // current section as it is.
    if (begin == end || text[begin] != '[') return -1;
    size_t close = begin + 1;
    while (close < end && text[close] != ']') ++close;
    if (close == end) return -1;
    // The name is everything between '[' and the first ']', so a length mismatch settles it:
    // "[Play]" never matches "Player".
    if (close - begin - 1 != section.size()) return 0;
    for (size_t i = 0; i < section.size(); ++i)
        if (Lower(text[begin + 1 + i]) != Lower(static_cast<unsigned char>(section[i]))) return 0;
    return 1;
}

// Text: a string of code units from `start` on (what lies before, a byte
// order mark, is kept). Lines end with '\n'; the last one may not.
template <typename Text>
Text Replaced(const Text& text, size_t start, const std::string& section, const std::string& lines) {
    Text out(text, 0, start);
    // Lines before the first header belong to no section and are kept.
    bool inside = false;
    for (size_t begin = start; begin < text.size();) {
        size_t end = text.find('\n', begin);
        end = end == Text::npos ? text.size() : end + 1;
        const int header = Header(text, begin, end, section);
        // A header decides for its own line too, so the named section's header is dropped along
        // with its body.
        if (header >= 0) inside = header == 1;
        if (!inside) out.append(text, begin, end - begin);
        begin = end;
    }
    // A last line without '\n' gets CRLF so the new header starts a line of its own. A file that
    // holds only its mark, or nothing, gets none.
    if (out.size() > start && out.back() != '\n') {
        out.push_back('\r');
        out.push_back('\n');
    }
    const std::string added = "[" + section + "]\r\n" + lines;
    // Each ASCII byte widens to one code unit, so the same loop serves byte text and UTF-16.
    for (char c : added) out.push_back(static_cast<typename Text::value_type>(static_cast<unsigned char>(c)));
    return out;
}

std::u16string Units(const std::string& bytes, bool bigEndian) {
    // Two bytes make a unit, and size / 2 drops an odd last byte. The mark becomes unit 0xFEFF,
    // which is why Replaced is called with start 1.
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]), second = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    return units;
}

std::string Bytes(const std::u16string& units, bool bigEndian) {
    std::string bytes(2 * units.size(), '\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto high = static_cast<char>(units[i] >> 8), low = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i] = bigEndian ? high : low;
        bytes[2 * i + 1] = bigEndian ? low : high;
    }
    return bytes;
}

} // namespace

std::string WithIniSection(const std::string& file, const std::string& section, const std::string& lines) {
    const bool little = file.size() >= 2 && file[0] == '\xFF' && file[1] == '\xFE';
    const bool big = file.size() >= 2 && file[0] == '\xFE' && file[1] == '\xFF';
    if (!little && !big) {
        // A UTF-8 mark stays ahead of start and is copied unchanged. Text without a mark starts at
        // 0.
        const size_t start = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        return Replaced(file, start, section, lines);
    }
    // An odd last byte is no character of the file, and goes.
    return Bytes(Replaced(Units(file, big), 1, section, lines), big);
}

std::string IniHexBlock(const void* bytes, size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    const auto* in = static_cast<const uint8_t*>(bytes);
    // Each byte gives its high nibble, then its low, so 0x3C becomes "3C" and 3 bytes give 6
    // characters.
    std::string text(2 * length, '0');
    for (size_t i = 0; i < length; ++i) {
        text[2 * i] = kDigits[in[i] >> 4];
        text[2 * i + 1] = kDigits[in[i] & 15];
    }
    return text;
}
