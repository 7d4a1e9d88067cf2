/*
 * Turns the bytes of a string file into entries, line by line. parseStringFile drops a byte order
 * mark, cuts the lines and hands those that are neither blank nor comments to parseLine, which
 * reads them from left to right. A non-empty message means a fault, either from parseLine or from
 * the check for repeated ids, and the first one ends the parse. Text stays UTF-8 until its entry
 * is stored.
 */
#include "stringfile.h"

#include "win/utf.h"

#include <unordered_map>

namespace zx::strgen {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Parses one non-comment line into id and UTF-8 text; returns an empty message on success.
std::string parseLine(std::string_view line, uint32_t& id, std::string& text) {
    size_t i = 0;
    const size_t n = line.size();
    size_t digits = 0;
    id = 0;
    for (; i < n && isDigit(line[i]); ++i) {
        // Stopping at the sixth digit keeps id at 99999 or less, so it cannot overflow before the
        // range test. Leading zeros count too: 000001 is refused.
        if (++digits > 5) {
            return "id out of range (1 to 65535)";
        }
        id = id * 10 + uint32_t(line[i] - '0');
    }
    if (digits == 0) {
        return "expected an id";
    }
    if (id == 0 || id > 65535) {
        return "id out of range (1 to 65535)";
    }
    if (i == n || !isBlank(line[i])) {
        return "expected a blank after the id";
    }
    while (i < n && isBlank(line[i])) {
        ++i;
    }
    if (i == n || line[i] != '"') {
        return "expected a quotation mark before the text";
    }
    ++i;
    // The caller passes the same string for every line, so the previous line's text has to go.
    text.clear();
    for (;; ++i) {
        if (i == n) {
            return "missing closing quotation mark";
        }
        const char c = line[i];
        if (c == '"') {
            break;
        }
        if (c == '\\') {
            // Steps onto the escaped character; the loop's own increment then passes it. This is
            // why \" does not end the text.
            if (++i == n) {
                return "missing closing quotation mark";
            }
            switch (line[i]) {
            case '"':
                text.push_back('"');
                break;
            case '\\':
                text.push_back('\\');
                break;
            case 'n':
                text.push_back('\n');
                break;
            case 't':
                text.push_back('\t');
                break;
            default:
                return std::string("unknown escape \\") + line[i];
            }
            continue;
        }
        // Bytes of multi-byte sequences are 0x80 or more; where char is signed they would be
        // negative and fail this test without the cast.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "control character in the text (write it as an escape)";
        }
        text.push_back(c);
    }
    for (++i; i < n; ++i) {
        if (!isBlank(line[i])) {
            return "unexpected text after the closing quotation mark";
        }
    }
    if (text.empty()) {
        return "empty text";
    }
    // The conversion replaces malformed sequences, so only valid UTF-8 comes back unchanged.
    if (toUtf8(toUtf16(text)) != text) {
        return "text is not valid UTF-8";
    }
    return {};
}

} // namespace

bool parseStringFile(std::string_view content, std::vector<StringEntry>& entries,
                     ParseError& error) {
    if (content.substr(0, 3) == "\xEF\xBB\xBF") {
        content.remove_prefix(3);
    }
    // The line that first gave each id, for the message about a repeat. It lives for one call, so
    // files do not clash with each other.
    std::unordered_map<uint32_t, unsigned> seen;
    unsigned lineNo = 0;
    std::string text;
    while (!content.empty()) {
        ++lineNo;
        const size_t eol = content.find('\n');
        std::string_view line = content.substr(0, eol);
        // Takes the newline along. A last line without one makes find return npos: the line is
        // then the whole rest, and content ends up empty.
        content.remove_prefix(eol == std::string_view::npos ? content.size() : eol + 1);
        // A '\r' is not a blank, so one left from a CRLF ending would be refused after the closing
        // quotation mark.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        size_t first = 0;
        while (first < line.size() && isBlank(line[first])) {
            ++first;
        }
        line.remove_prefix(first);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        uint32_t id = 0;
        std::string message = parseLine(line, id, text);
        if (message.empty()) {
            const auto [it, inserted] = seen.emplace(id, lineNo);
            if (!inserted) {
                message = "id " + std::to_string(id) + " already given on line " +
                          std::to_string(it->second);
            }
        }
        if (!message.empty()) {
            // Entries of the lines before the fault stay in the vector.
            error.line = lineNo;
            error.message = std::move(message);
            return false;
        }
        entries.push_back(StringEntry{id, toUtf16(text), lineNo});
    }
    return true;
}

} // namespace zx::strgen
