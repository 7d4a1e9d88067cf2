// A logging module without "InitializeLogger": the facade must refuse it.
#include "zxlogger/zxlogger.h"

#include "win/wintypes.h"

ZX_EXTERN_C __attribute__((visibility("default"))) void
RuntimeInfoToLogfile(const char*, int32_t, const char16_t*, int32_t) {}
