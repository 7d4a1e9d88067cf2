/*
 * Fetches message texts by id and fills in their numbered placeholders. Filling takes two passes:
 * the first only records where each argument goes, the second builds a new string from left to
 * right. The message stays unchanged until that string is complete.
 */
#include "qemessage.h"

#include "qeassert.h"
#include "qesession.h"
#include "resdllmgr.h"

#include <algorithm>
#include <string>
#include <vector>

using NQLib500::SWCharString;

SWCharString LoadQEMessage(uint32_t messageId, const CQESession* owner) {
    SWCharString text;
    if (messageId == 0 || !g_ResDllManager)
        return text;
    const SWCharString tag = owner ? owner->getLanguageId() : SWCharString();
    g_ResDllManager->loadString(text, messageId, tag);
    return text;
}

namespace {

// Where argument `argument` goes: the placeholder at `position`, `length` code units long.
struct Placement {
    size_t position;
    size_t length;
    size_t argument;
};

// Both ranges are half-open, so placeholders that merely touch, as in "%1%2", do not overlap.
bool overlaps(const Placement& p, size_t position, size_t length) noexcept {
    return position < p.position + p.length && p.position < position + length;
}

} // namespace

void FormatMessageArguments(SWCharString& message, std::span<const SWCharString> arguments) {
    if (arguments.empty())
        return;
    std::vector<Placement> placements;
    placements.reserve(arguments.size());
    for (size_t n = arguments.size(); n >= 1; --n) {
        std::u16string placeholder(1, u'%');
        for (char c : std::to_string(n))
            placeholder.push_back(char16_t(c));
        size_t at = message.find(placeholder);
        // With ten arguments and "%10 %1", the search for "%1" first hits position 0, inside the
        // recorded "%10", and moves on to position 4.
        while (at != SWCharString::npos &&
               std::any_of(placements.begin(), placements.end(), [&](const Placement& p) {
                   return overlaps(p, at, placeholder.size());
               })) {
            at = message.find(placeholder, at + 1);
        }
        if (at == SWCharString::npos) {
            QE_ASSERT(false);
            continue;
        }
        placements.push_back({at, placeholder.size(), n - 1});
    }
    if (placements.empty())
        return;
    // Placements were recorded by descending argument number, but the copying below needs
    // ascending positions, or the length p.position - from would wrap around.
    std::sort(placements.begin(), placements.end(),
              [](const Placement& a, const Placement& b) { return a.position < b.position; });
    SWCharString result;
    size_t from = 0;
    for (const Placement& p : placements) {
        result.append(message.view().substr(from, p.position - from));
        result.append(arguments[p.argument].view());
        from = p.position + p.length;
    }
    // Copies the text after the last placeholder.
    result.append(message.view().substr(from));
    message = std::move(result);
}

void FormatMessageArgument(SWCharString& message, const SWCharString& argument) {
    FormatMessageArguments(message, std::span<const SWCharString>(&argument, 1));
}
