/*
 * Cuts a connection string into names and values, handling one quoted pair per round of the loop
 * in ParseConnectionString. Plain pairs in front of a quote, and the tail once no quote is left,
 * go to appendPlainPairs. Each pair adds one entry to both lists, so equal indexes belong
 * together.
 */
#include "connectstring.h"

using NQLib500::SWCharString;

namespace {

constexpr char16_t kQuote = u'"';

std::u16string_view dropLeadingSeparator(std::u16string_view text) noexcept {
    return !text.empty() && text.front() == u';' ? text.substr(1) : text;
}

// A text without quotes: every piece between ";" is a pair (or a value without a name).
void appendPlainPairs(std::u16string_view text, ConnectionStringList& names,
                      ConnectionStringList& values) {
    text = dropLeadingSeparator(text);
    while (!text.empty()) {
        const size_t end = text.find(u';');
        SWCharString piece(text.substr(0, end));
        // For the last piece end is npos: the piece took everything, and the empty view ends the
        // loop.
        text = end == std::u16string_view::npos ? std::u16string_view() : text.substr(end + 1);
        piece.trim();
        if (piece.isEmpty())
            continue;
        SWCharString name;
        SWCharString value;
        if (piece.splitAt(u'=', name, value)) {
            name.trim();
            value.trim();
        } else {
            value = std::move(piece);
            name.clear();
        }
        names.push_back(std::move(name));
        values.push_back(std::move(value));
    }
}

} // namespace

bool ParseConnectionString(std::u16string_view text, ConnectionStringList& names,
                           ConnectionStringList& values) {
    for (;;) {
        text = dropLeadingSeparator(text);
        if (text.empty())
            return true;
        const size_t quote = text.find(kQuote);
        if (quote == std::u16string_view::npos) {
            appendPlainPairs(text, names, values);
            return true;
        }

        // The text in front of the quote ends with the "=" of the quoted pair; what comes
        // before the last ";" in it (from its second character on) are pairs of their own.
        const std::u16string_view front = text.substr(0, quote);
        std::u16string_view name;
        // A quote at the very start leaves the name empty: the text "x" in quotes becomes a value
        // without a name.
        if (!front.empty()) {
            if (front.back() != u'=')
                return false;
            size_t separator = std::u16string_view::npos;
            // Runs from the character before the "=" back to index 1; when front is just "=", the
            // test fails at once.
            for (size_t i = front.size() - 1; i-- > 1;) {
                if (front[i] == u';') {
                    separator = i;
                    break;
                }
            }
            if (separator != std::u16string_view::npos) {
                appendPlainPairs(front.substr(0, separator + 1), names, values);
                // The 2 leaves out the separator and the "=". For A=1;B="x" front is A=1;B= with 6
                // characters and the separator at 3, so the name is 6 - 3 - 2 = 1 character from
                // index 4: B.
                name = front.substr(separator + 1, front.size() - separator - 2);
            } else {
                name = front.substr(0, front.size() - 1);
            }
        }

        const std::u16string_view rest = text.substr(quote + 1);
        const size_t closing = rest.find(kQuote);
        names.emplace_back(name);
        // Without a closing quote, closing is npos and the value is the whole rest, which counts
        // as success.
        values.emplace_back(rest.substr(0, closing));
        if (closing == std::u16string_view::npos)
            return true;
        // No ";" is needed after a closing quote: A="1"B="2" gives two pairs.
        text = rest.substr(closing + 1);
    }
}

bool SplitConnectionString(const char16_t* text, ConnectionStringList& names,
                           ConnectionStringList& values) {
    if (!text)
        return false;
    return ParseConnectionString(std::u16string_view(text), names, values);
}
