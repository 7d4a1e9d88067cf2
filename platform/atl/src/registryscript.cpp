/*
 * Turns the script text into a tree of roots, keys and values by recursive descent. next() cuts
 * the text into tokens on demand, parse() takes one root with its block at a time, and
 * parseEntries(), parseBlock() and parseRest() call one another down the nested blocks. Keywords
 * are recognised on the raw token and text() makes the replacements only afterwards, which keeps
 * replacement data out of the structure. The first fault ends the parse with false, passed up
 * through the return values.
 */
#include "registryscript.h"

#include "win/casefold.h"

#include <array>

namespace zx::atl {

namespace {

struct Token {
    enum class Kind { End, Word, Quoted, OpenBrace, CloseBrace, Equals };
    Kind kind = Kind::End;
    std::u16string_view raw; // as written, without the quotation marks
};

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}

bool endsWord(char16_t c) {
    return isSpace(c) || c == u'{' || c == u'}' || c == u'=' || c == u'\'';
}

struct RootName {
    std::u16string_view shortName;
    std::u16string_view longName;
    HKEY root;
};

const std::array<RootName, 3> kRoots{{
    {u"HKCR", u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {u"HKCU", u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {u"HKLM", u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
}};

class Parser {
public:
    Parser(std::u16string_view script, const Replacements& replacements)
        : script_(script), replacements_(replacements) {}

    bool parse(std::vector<ScriptRoot>& out) {
        out.clear();
        for (;;) {
            // A script without a root is accepted: End comes at once while ok_ is still true.
            const Token token = next();
            if (token.kind == Token::Kind::End)
                return ok_;
            ScriptRoot root;
            if (!rootOf(token, root.root) || !expect(Token::Kind::OpenBrace) ||
                !parseEntries(root.entries))
                return false;
            out.push_back(std::move(root));
        }
    }

private:
    Token next() {
        while (pos_ < script_.size() && isSpace(script_[pos_]))
            ++pos_;
        if (pos_ == script_.size())
            return {};
        const char16_t c = script_[pos_];
        switch (c) {
        case u'{':
            return single(Token::Kind::OpenBrace);
        case u'}':
            return single(Token::Kind::CloseBrace);
        case u'=':
            return single(Token::Kind::Equals);
        case u'\'':
            return quoted();
        default:
            break;
        }
        // The word has at least one character, because everything endsWord() stops at was handled
        // above: white space by the loop, the rest by the switch. HKCR{ therefore gives a word and
        // then a brace.
        const size_t start = pos_;
        while (pos_ < script_.size() && !endsWord(script_[pos_]))
            ++pos_;
        return {Token::Kind::Word, script_.substr(start, pos_ - start)};
    }

    Token single(Token::Kind kind) { return {kind, script_.substr(pos_++, 1)}; }

    // The raw text keeps doubled marks; text() turns them into one.
    Token quoted() {
        const size_t start = ++pos_;
        for (;;) {
            if (pos_ >= script_.size())
                return fail();
            if (script_[pos_] == u'\'') {
                if (pos_ + 1 < script_.size() && script_[pos_ + 1] == u'\'') {
                    pos_ += 2;
                    continue;
                }
                // For 'it''s' the loop steps over the inner pair and raw becomes it''s; pos_ then
                // stands behind the closing mark.
                return {Token::Kind::Quoted, script_.substr(start, pos_++ - start)};
            }
            ++pos_;
        }
    }

    // The End token carries the fault upward: no block, name or value accepts one, and at the top
    // level parse() returns ok_, which is now false.
    Token fail() {
        ok_ = false;
        pos_ = script_.size();
        return {};
    }

    // The text of a name or value: doubled quotation marks made single, replacements made.
    bool text(const Token& token, std::u16string& out) {
        if (token.kind != Token::Kind::Word && token.kind != Token::Kind::Quoted)
            return false;
        out.clear();
        const std::u16string_view raw = token.raw;
        for (size_t i = 0; i < raw.size(); ++i) {
            const char16_t c = raw[i];
            if (c == u'\'' && token.kind == Token::Kind::Quoted) {
                out.push_back(c);
                ++i; // the second mark of the pair
            } else if (c == u'%') {
                // 100%% gives 100%, since the second mark directly follows the first; a % without
                // a partner is a fault. Replacement text is appended without being scanned again,
                // so a % in it stays as it is.
                const size_t close = raw.find(u'%', i + 1);
                if (close == std::u16string_view::npos)
                    return false;
                if (close == i + 1) {
                    out.push_back(u'%');
                } else {
                    const std::u16string* replacement = find(raw.substr(i + 1, close - i - 1));
                    if (!replacement)
                        return false;
                    out += *replacement;
                }
                i = close;
            } else {
                out.push_back(c);
            }
        }
        return true;
    }

    const std::u16string* find(std::u16string_view name) const {
        for (const auto& [key, data] : replacements_)
            if (equalsFolded(key, name))
                return &data;
        return nullptr;
    }

    static bool isKeyword(const Token& token, std::u16string_view keyword) {
        return token.kind == Token::Kind::Word && equalsFolded(token.raw, keyword);
    }

    bool rootOf(const Token& token, HKEY& root) const {
        if (token.kind != Token::Kind::Word)
            return false;
        for (const RootName& name : kRoots) {
            if (equalsFolded(token.raw, name.shortName) || equalsFolded(token.raw, name.longName)) {
                root = name.root;
                return true;
            }
        }
        return false;
    }

    bool expect(Token::Kind kind) { return next().kind == kind; }

    // Entries up to the closing brace of their block. The parser recurses once per block, so
    // the nesting is bounded before the stack could be.
    bool parseEntries(std::vector<ScriptEntry>& entries) {
        // depth_ counts the blocks now open: a root's block enters at 0, the 1024th at 1023, and
        // the 1025th finds 1024 and is refused.
        if (depth_ == kMaxScriptNesting)
            return false;
        ++depth_;
        const bool parsed = parseBlock(entries);
        --depth_;
        return parsed;
    }

    // Only a closing brace ends a block with success; the end of the script fails in text(). At
    // most one keyword is consumed per entry, so in NoRemove Delete the second word is the key's
    // name.
    bool parseBlock(std::vector<ScriptEntry>& entries) {
        for (;;) {
            Token token = next();
            if (token.kind == Token::Kind::CloseBrace)
                return true;
            ScriptEntry entry;
            if (isKeyword(token, u"ForceRemove")) {
                entry.rule = ScriptEntry::Rule::ForceRemove;
                token = next();
            } else if (isKeyword(token, u"NoRemove")) {
                entry.rule = ScriptEntry::Rule::NoRemove;
                token = next();
            } else if (isKeyword(token, u"Delete")) {
                entry.rule = ScriptEntry::Rule::Delete;
                token = next();
            } else if (isKeyword(token, u"val")) {
                entry.kind = ScriptEntry::Kind::NamedValue;
                token = next();
            }
            if (!text(token, entry.name) || !parseRest(entry))
                return false;
            entries.push_back(std::move(entry));
        }
    }

    // What follows the name: "= type value" (required for a named value, not allowed for a
    // Delete key), then the key's block.
    bool parseRest(ScriptEntry& entry) {
        const bool isValue = entry.kind == ScriptEntry::Kind::NamedValue;
        const bool isDelete = entry.rule == ScriptEntry::Rule::Delete;
        // A key must have a name, while val '' is accepted: an empty value name means the key's
        // default value in the registry.
        if (entry.name.empty() && !isValue)
            return false;
        if (peek().kind == Token::Kind::Equals) {
            next();
            // emplace() creates the value before it is read, so a named value that parses always
            // has one; registerEntry dereferences it unchecked.
            if (isDelete || !parseValue(entry.value.emplace()))
                return false;
        } else if (isValue) {
            return false;
        }
        if (peek().kind != Token::Kind::OpenBrace)
            return true;
        if (isValue || isDelete)
            return false;
        next();
        return parseEntries(entry.children);
    }

    // Looks one token ahead. pos_ goes back but ok_ does not: an unclosed quotation mark seen here
    // stays recorded, and next() meets it again.
    Token peek() {
        const size_t at = pos_;
        const Token token = next();
        pos_ = at;
        return token;
    }

    bool parseValue(ScriptValue& value) {
        // The type is read in its own statement, before next() fetches the data. The data goes
        // through text(), so a number may be quoted or come from a replacement, while the type
        // must be a bare s or d.
        const Token type = next();
        std::u16string data;
        if (!text(next(), data))
            return false;
        if (isKeyword(type, u"s")) {
            value.type = REG_SZ;
            value.text = std::move(data);
            return true;
        }
        if (isKeyword(type, u"d")) {
            value.type = REG_DWORD;
            return numberOf(data, value.number);
        }
        return false;
    }

    // Decimal, or hexadecimal after "0x"; at most 32 bits.
    static bool numberOf(std::u16string_view text, DWORD& out) {
        unsigned base = 10;
        // 0x1F is read as 1 * 16 + 15 = 31. A lone 0x has only two characters, stays decimal and
        // fails at the x.
        if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        if (text.empty())
            return false;
        uint64_t value = 0;
        for (const char16_t c : text) {
            unsigned digit;
            if (c >= u'0' && c <= u'9')
                digit = unsigned(c - u'0');
            else if (base == 16 && c >= u'a' && c <= u'f')
                digit = unsigned(c - u'a' + 10);
            else if (base == 16 && c >= u'A' && c <= u'F')
                digit = unsigned(c - u'A' + 10);
            else
                return false;
            value = value * base + digit;
            // Checking after each digit keeps value within 32 bits before the next step, so the
            // 64-bit product cannot overflow; 4294967295 passes and 4294967296 is refused.
            if (value > 0xFFFFFFFFu)
                return false;
        }
        out = DWORD(value);
        return true;
    }

    std::u16string_view script_;
    // Held by reference, as the script is held by view: both must outlive the parser. The
    // resulting tree owns copies of its text.
    const Replacements& replacements_;
    size_t pos_ = 0;
    size_t depth_ = 0;
    bool ok_ = true;
};

} // namespace

bool parseRegistryScript(std::u16string_view script, const Replacements& replacements,
                         std::vector<ScriptRoot>& out) {
    return Parser(script, replacements).parse(out);
}

} // namespace zx::atl
