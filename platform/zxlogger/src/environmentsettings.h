// The file variant's settings, read from the environment (ZXLOGGER_FILE, ZXLOGGER_LEVEL,
// ZXLOGGER_ASSERTS; described in zxlogger.h).
#ifndef ZXLOGGER_ENVIRONMENTSETTINGS_H
#define ZXLOGGER_ENVIRONMENTSETTINGS_H

#include "logsink.h"

#include <string>

namespace zxlogger {

struct EnvironmentSettings {
    std::string file; // empty: none
    LoggerSettings logger;
};

EnvironmentSettings readEnvironmentSettings();

} // namespace zxlogger

#endif
