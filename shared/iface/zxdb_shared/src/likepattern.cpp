// LIKE-style pattern matching over UTF-16 code units.
#include "textcase.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <string_view>

namespace {

enum class TokenKind { Literal, Single, Multi, End };

struct Token {
    TokenKind kind;
    char16_t character; // of a literal
    size_t length;      // pattern units the token takes
};

class LikePattern {
public:
    LikePattern(std::u16string_view pattern, DbChar single, DbChar multi, DbChar escape)
        : pattern_(pattern), single_(single), multi_(multi), escape_(escape) {}

    // The token at `position`; an escape makes the next unit literal, and an escape ending the
    // pattern is ignored.
    Token tokenAt(size_t position) const {
        if (position >= pattern_.size())
            return {TokenKind::End, 0, 0};
        const char16_t c = pattern_[position];
        if (c == escape_) {
            if (position + 1 >= pattern_.size())
                return {TokenKind::End, 0, 1};
            return {TokenKind::Literal, pattern_[position + 1], 2};
        }
        if (c == multi_)
            return {TokenKind::Multi, 0, 1};
        if (c == single_)
            return {TokenKind::Single, 0, 1};
        return {TokenKind::Literal, c, 1};
    }

private:
    std::u16string_view pattern_;
    DbChar single_;
    DbChar multi_;
    DbChar escape_;
};

bool sameCharacter(char16_t a, char16_t b, bool caseSensitive) {
    if (caseSensitive)
        return a == b;
    return zxdb::textcase::toUpper(a) == zxdb::textcase::toUpper(b);
}

std::u16string_view viewOf(const DbChar* text) {
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

} // namespace

// Matches by walking both strings and, at a mismatch, retrying after the latest multi wildcard
// one text position further on. Trying the rest of the pattern after a multi wildcard at each
// later position gives the same answer, and retrying only from the latest one bounds the work
// by the product of the two lengths.
extern "C" bool MatchLikePattern(const DbChar* text, const DbChar* pattern, bool caseSensitive,
                                 DbChar singleWildcard, DbChar multiWildcard, DbChar escape) {
    const std::u16string_view input = viewOf(text);
    const LikePattern like(viewOf(pattern), singleWildcard, multiWildcard, escape);
    size_t t = 0;
    size_t p = 0;
    bool retryAvailable = false;
    size_t retryPattern = 0; // just after the latest multi wildcard
    size_t retryText = 0;    // where the text it covers ends
    while (t < input.size()) {
        const Token token = like.tokenAt(p);
        if (token.kind == TokenKind::Multi) {
            p += token.length;
            retryAvailable = true;
            retryPattern = p;
            retryText = t;
            continue;
        }
        if (token.kind == TokenKind::Single ||
            (token.kind == TokenKind::Literal &&
             sameCharacter(token.character, input[t], caseSensitive))) {
            p += token.length;
            ++t;
            continue;
        }
        if (!retryAvailable)
            return false;
        p = retryPattern;
        t = ++retryText;
    }
    // The text has ended: only multi wildcards may remain.
    for (Token token = like.tokenAt(p); token.kind != TokenKind::End; token = like.tokenAt(p)) {
        if (token.kind != TokenKind::Multi)
            return false;
        p += token.length;
    }
    return true;
}
