// The date and time text forms of locale 1033 that VT_DATE <-> VT_BSTR conversion reads and
// writes (see platform/oleaut-text-forms.md). Writes "M/D/YYYY h:mm:ss AM", leaving out the date
// of 1899-12-30 and a time of midnight; reads month-day-year, year-month-day and month-name
// forms with an optional time in 12- or 24-hour form.
#ifndef ZX_PLATFORM_DATETEXT_H
#define ZX_PLATFORM_DATETEXT_H

#include "win/wintypes.h"

#include <cstddef>

namespace zx::oa {

/// Room for any text formatDateText writes.
constexpr size_t kDateTextMax = 40;

/// DISP_E_TYPEMISMATCH for text that is not a date or a time, or names a day that does not
/// exist. flags: VAR_TIMEVALUEONLY, VAR_DATEVALUEONLY.
HRESULT parseDateText(const char16_t* text, size_t length, ULONG flags, double& out);
/// E_INVALIDARG for a date outside the range. flags: VAR_TIMEVALUEONLY, VAR_DATEVALUEONLY.
HRESULT formatDateText(double date, ULONG flags, char* buf, size_t& length);

} // namespace zx::oa

#endif
