// A wide string that compares, orders and hashes without regard to case (simple Unicode case
// folding), for map keys such as driver file names. The text keeps the case it was given.
// Less, Equal and Hash do the same for plain SWCharString keys and accept string views for
// look-ups without a copy.
#ifndef NQLIB_SWCHARSTRINGNOCASE_H
#define NQLIB_SWCHARSTRINGNOCASE_H

#include "nqlib/swcharstring.h"

namespace NQLib500 {

class NQLIB_API SWCharStringNoCase {
public:
    struct Less {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const noexcept {
            return SWCharString::compareNoCase(a, b) < 0;
        }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const noexcept {
            return SWCharString::equalsNoCase(a, b);
        }
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view text) const noexcept { return hashNoCase(text); }
    };

    SWCharStringNoCase() = default;
    SWCharStringNoCase(const SWCharString& text) : m_text(text) {}
    SWCharStringNoCase(SWCharString&& text) noexcept : m_text(std::move(text)) {}
    SWCharStringNoCase(const char16_t* text) : m_text(text) {}
    SWCharStringNoCase(std::u16string_view text) : m_text(text) {}

    const SWCharString& str() const noexcept { return m_text; }
    std::u16string_view view() const noexcept { return m_text.view(); }
    const char16_t* c_str() const noexcept { return m_text.c_str(); }
    bool isEmpty() const noexcept { return m_text.isEmpty(); }

    /// Equal for texts that differ only in case.
    static size_t hashNoCase(std::u16string_view text) noexcept;

    friend bool operator==(const SWCharStringNoCase& a, const SWCharStringNoCase& b) noexcept {
        return a.m_text.equalsNoCase(b.view());
    }
    friend std::weak_ordering operator<=>(const SWCharStringNoCase& a,
                                          const SWCharStringNoCase& b) noexcept {
        const int c = a.m_text.compareNoCase(b.view());
        return c < 0 ? std::weak_ordering::less
                     : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
    }

private:
    SWCharString m_text;
};

} // namespace NQLib500

template <>
struct std::hash<NQLib500::SWCharStringNoCase> {
    size_t operator()(const NQLib500::SWCharStringNoCase& s) const noexcept {
        return NQLib500::SWCharStringNoCase::hashNoCase(s.view());
    }
};

#endif
