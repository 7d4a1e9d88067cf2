// Pointing the logging facade at a logging module for a test: the machine-wide "CommonFiles"
// value of the reports key.
#ifndef ZX_TESTS_FRAME_LOGGERTESTING_H
#define ZX_TESTS_FRAME_LOGGERTESTING_H

#include "configkeys.h"
#include "recordinglogger.h"
#include "registryvalues.h"

#include "nqlib/swcharstring.h"

#include <string>

namespace zxtest {

inline std::u16string utf16(const std::string& text) {
    return NQLib500::SWCharString::fromUtf8(text).str();
}

/// The folder of the recording logger, with its trailing separator.
inline std::u16string recordingLoggerFolder() {
    return utf16(RecordingLogger::folder());
}

inline void setLoggerFolder(std::u16string_view folder, DWORD type = REG_SZ,
                            bool terminated = true) {
    setRegistryText(HKEY_LOCAL_MACHINE, kReportsKey, kCommonFilesValue, folder, type, terminated);
}

} // namespace zxtest

#endif
