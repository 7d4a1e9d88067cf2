/*
 * Hands out the pieces of a text between separators, one per call. A run of separators counts as
 * one, so "a,,b" gives "a" and "b" and no token is empty. Asking for more tokens leaves the shared
 * position unchanged.
 */
#include "nqlib/sstrtok.h"

namespace NQLib500 {

size_t SStrTok::skipSeparators(size_t from) const noexcept {
    const size_t pos = m_text.view().find_first_not_of(m_separators.view(), from);
    return pos == SWCharString::npos ? m_text.length() : pos;
}

bool SStrTok::hasMoreTokens() const noexcept {
    return skipSeparators(m_pos) < m_text.length();
}

bool SStrTok::nextToken(SWCharString& token) {
    const size_t start = skipSeparators(m_pos);
    if (start >= m_text.length()) {
        m_pos = m_text.length();
        token.clear();
        return false;
    }
    size_t end = m_text.findAnyOf(m_separators.view(), start);
    if (end == SWCharString::npos) {
        end = m_text.length();
    }
    token.assign(m_text.view().substr(start, end - start));
    m_pos = end;
    return true;
}

} // namespace NQLib500
