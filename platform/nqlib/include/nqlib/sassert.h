// The library's assertion facility. A failed assertion is reported to the current handler (by
// default a line "file(line): assertion failed: expression" on standard error) and the code
// goes on as if it had held: an assertion never changes the flow.
#ifndef NQLIB_SASSERT_H
#define NQLIB_SASSERT_H

#include "nqlib/nqlibapi.h"

namespace NQLib500 {

class NQLIB_API SAssert {
public:
    using Handler = void (*)(const char* file, int line, const char* expression);

    /// Reports a failed assertion to the handler.
    static void fail(const char* file, int line, const char* expression) noexcept;
    /// Installs a handler (null restores the default) and returns the previous one.
    static Handler setHandler(Handler handler) noexcept;
};

} // namespace NQLib500

/// Tests the condition and reports its text when it does not hold.
#define NQ_ASSERT(condition)                                                                       \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            ::NQLib500::SAssert::fail(__FILE__, __LINE__, #condition);                             \
        }                                                                                          \
    } while (false)

#endif
