// The module's format dialect for RuntimeInfoToLogfileArglist (described in zxlogger.h): a
// UTF-16 format and an argument list give UTF-8 text.
#ifndef ZXLOGGER_WIDEFORMAT_H
#define ZXLOGGER_WIDEFORMAT_H

#include <cstdarg>
#include <string>

namespace zxlogger {

// Reads the arguments from a copy of the list; a null format gives "(null)".
std::string formatWide(const char16_t* format, va_list arguments);

} // namespace zxlogger

#endif
