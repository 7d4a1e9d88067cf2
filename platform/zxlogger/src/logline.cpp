/*
 * Builds the text of one log record as tab-separated fields ending in a newline: UTC time, thread,
 * level or ASSERT, source file, line number and message. The file name and message go through the
 * escaper, so raw tabs and the final newline come only from the formatter and a reader can split
 * on them.
 */
#include "logline.h"

#include <cstdio>
#include <ctime>
#include <string_view>

namespace zxlogger {

namespace {

// Backslashes doubled, control characters escaped: a field never holds a tab or a line break.
void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : text) {
        // Plain char may be signed, and UTF-8 bytes from 0x80 up would then compare below 0x20 and
        // be escaped; as unsigned they pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x";
                // High half first: byte 0x1B gives \x1B.
                out.push_back(digits[byte >> 4]);
                out.push_back(digits[byte & 0xF]);
            } else {
                out.push_back(c);
            }
        }
    }
}

void appendTime(std::string& out, std::chrono::system_clock::time_point time) {
    const auto sinceEpoch = time.time_since_epoch();
    // Floor rounds down before 1970 too, unlike duration_cast, and so keeps millis in 0 to 999: -1
    // ms becomes second -1 plus 999 ms.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    const std::time_t whole = std::time_t(seconds.count());
    std::tm parts{};
    gmtime_r(&whole, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                  parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_sec, int(millis));
    out += buffer;
}

} // namespace

std::string formatLogLine(const LogRecord& record) {
    std::string line;
    line.reserve(64 + record.text.size());
    appendTime(line, record.time);
    line.push_back('\t');
    line += std::to_string(record.threadId);
    line.push_back('\t');
    // The level of an assertion is not written.
    line +=
        record.kind == LogKind::Assertion ? std::string("ASSERT") : std::to_string(record.level);
    line.push_back('\t');
    appendEscaped(line, record.sourceFile);
    line.push_back('\t');
    line += std::to_string(record.line);
    line.push_back('\t');
    if (record.kind == LogKind::Assertion)
        line += "Assertion failed: ";
    appendEscaped(line, record.text);
    line.push_back('\n');
    return line;
}

} // namespace zxlogger
