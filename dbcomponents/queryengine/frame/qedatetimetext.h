// The engine's fixed text form of a date-time: "yyyy/mm/dd hh:mm:ss.ff" (hundredths of a
// second), for example "2024/02/29 13:05:09.25".
#ifndef ZXQE_FRAME_QEDATETIMETEXT_H
#define ZXQE_FRAME_QEDATETIMETEXT_H

#include "win/wintypes.h"

#include <string_view>

// True when the text has the fixed form and a year, month and day other than 0; the date is
// then the OLE date of that driver date-time (with the configured year shift; a day the month
// does not have gives the driver's no-date mark). The date is 0.0 otherwise.
bool ParseQEDateTimeString(std::u16string_view text, DATE& date) noexcept;

#endif
