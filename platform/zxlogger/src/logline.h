// A record as one line of the log file (format in zxlogger.h), with its newline.
#ifndef ZXLOGGER_LOGLINE_H
#define ZXLOGGER_LOGLINE_H

#include "logrecord.h"

namespace zxlogger {

std::string formatLogLine(const LogRecord& record);

} // namespace zxlogger

#endif
