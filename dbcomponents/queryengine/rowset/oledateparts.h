// An OLE date split into the parts of a driver date-time as a client buffer holds them, without
// the configured year shift that the driver values get, and its fixed text form.
#ifndef ZXQE_ROWSET_OLEDATEPARTS_H
#define ZXQE_ROWSET_OLEDATEPARTS_H

#include "nqlib/swcharstring.h"
#include "win/wintypes.h"

#include <cstdint>

// The day number (-1 for the no-date mark -656600.0 and the dates that round to it, and for a
// date the calendar cannot name), the seconds of the day and the milliseconds. Milliseconds
// that round up to 1000 carry into the seconds, and seconds that reach a whole day into the
// next day (a value without a date stays without one).
void OleDateToDbDateTimeParts(DATE date, int32_t& day, int32_t& seconds,
                              uint32_t& milliseconds) noexcept;
int32_t OleDateToJulianDay(DATE date) noexcept;
int32_t OleDateToSeconds(DATE date) noexcept;

// "yyyy/mm/dd hh:mm:ss.ff" with hundredths of a second (the milliseconds cut, not rounded),
// the form ParseQEDateTimeString reads back.
NQLib500::SWCharString FormatOleDateText(DATE date);

#endif
