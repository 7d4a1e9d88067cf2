/*
 * Splits a metadata command into its name and its arguments. The name ends at the first
 * parenthesis; the closing one is taken off the rest, and the loop then consumes one argument per
 * round. It does so by moving a view over rest, so rest must not change while the loop runs.
 */
#include "metadatacommand.h"

using NQLib500::SWCharString;

namespace {

constexpr int kSyntaxError = 1;

} // namespace

int ParseMetadataCommand(const SWCharString& text, SWCharString& name,
                         std::vector<SWCharString>& arguments) {
    arguments.clear();
    const std::u16string_view all = text.view();
    const size_t open = all.find(u'(');
    name = SWCharString(all.substr(0, open));
    name.trim();
    if (open == std::u16string_view::npos)
        return 0;
    SWCharString rest(all.substr(open + 1));
    rest.trim();
    if (rest.isEmpty())
        return 0;
    if (rest.view().back() != u')')
        return kSyntaxError;
    rest = SWCharString(rest.view().substr(0, rest.length() - 1));
    rest.trimRight();
    std::u16string_view remaining = rest.view();
    // A trailing comma adds no argument, as nothing remains after it, while a,,b gives an empty
    // one in the middle.
    while (!remaining.empty()) {
        size_t next = 0;
        const char16_t first = remaining.front();
        if (first == u'\'' || first == u'"') {
            const size_t close = remaining.find(first, 1);
            if (close == std::u16string_view::npos)
                return kSyntaxError;
            arguments.emplace_back(remaining.substr(1, close - 1));
            next = close + 1;
        } else {
            SWCharString argument(remaining.substr(0, remaining.find(u',')));
            argument.trimLeft();
            arguments.push_back(std::move(argument));
        }
        // The search starts behind a closing quote, so a comma inside the quotes does not
        // separate: for 'a,b',c the quote closes at 4 and the search starts at 5.
        const size_t comma = remaining.find(u',', next);
        if (comma == std::u16string_view::npos)
            break;
        SWCharString after(remaining.substr(comma + 1));
        after.trimLeft();
        // The view stays on rest: only its start moves.
        remaining = remaining.substr(remaining.size() - after.length());
    }
    return 0;
}
