// Tokens of a text at a set of separator characters, in order. Like strtok, a run of
// separators counts as one: empty pieces are skipped, so ";a;;b;" gives "a" and "b". The
// tokenizer keeps its own copy of the text.
#ifndef NQLIB_SSTRTOK_H
#define NQLIB_SSTRTOK_H

#include "nqlib/swcharstring.h"

namespace NQLib500 {

class NQLIB_API SStrTok {
public:
    SStrTok(const SWCharString& text, const SWCharString& separators)
        : m_text(text), m_separators(separators) {}

    /// True while another token remains.
    bool hasMoreTokens() const noexcept;
    /// The next token; false, with the token emptied, when none remains.
    bool nextToken(SWCharString& token);

private:
    size_t skipSeparators(size_t from) const noexcept;

    SWCharString m_text;
    SWCharString m_separators;
    size_t m_pos = 0;
};

} // namespace NQLib500

#endif
