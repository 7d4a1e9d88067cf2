// Locale ids (LCIDs) and their RFC 1766 language tags over a fixed table, the 1033 (English,
// United States) forms of dates and times, and the local clock. Every LCID formats dates and
// times in the 1033 forms: that is the fixed text form of this system.
#ifndef NQLIB_SLOCALE_H
#define NQLIB_SLOCALE_H

#include "nqlib/swcharstring.h"
#include "win/wintypes.h"

namespace NQLib500 {

class NQLIB_API SLocale {
public:
    /// The LCID of a tag such as "en-US", compared without regard to case; a language alone
    /// ("de", "EN") gives the primary LCID of that language. 0 for an unknown or empty tag.
    static LCID Rfc1766ToLcid(std::u16string_view tag);
    /// The same as Rfc1766ToLcid: a language id is the RFC 1766 tag.
    static LCID LanguageIdToLCID(std::u16string_view tag) { return Rfc1766ToLcid(tag); }
    /// The tag of an LCID ("en-US"). An LCID outside the table whose primary language is known
    /// gives the language alone ("en" for 3081 when en-AU were missing); otherwise empty.
    static SWCharString LCIDToLanguageId(LCID lcid);

    /// "M/d/yyyy", for example "1/5/2024"; empty when the date is not a valid Gregorian date of
    /// the years 1 to 9999.
    static SWCharString FormatDate(int year, int month, int day);
    /// "h:mm:ss AM" or "PM", for example "12:05:09 AM"; empty when a field is out of range
    /// (hour 0-23, minute and second 0-59).
    static SWCharString FormatTime(int hour, int minute, int second);
    /// The current local date and time with milliseconds (wDayOfWeek 0 = Sunday).
    static SYSTEMTIME GetLocalDateTime();
};

} // namespace NQLib500

#endif
