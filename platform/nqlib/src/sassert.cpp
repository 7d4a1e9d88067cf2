/*
 * Sends each failed assertion to one process-wide handler, or to stderr while none is set.
 */
#include "nqlib/sassert.h"

#include <atomic>
#include <cstdio>

namespace NQLib500 {

namespace {

void reportToStderr(const char* file, int line, const char* expression) {
    std::fprintf(stderr, "%s(%d): assertion failed: %s\n", file ? file : "?", line,
                 expression ? expression : "?");
}

constinit std::atomic<SAssert::Handler> g_handler{nullptr};

} // namespace

void SAssert::fail(const char* file, int line, const char* expression) noexcept {
    // Loaded once, so the null test and the call see the same handler even if another thread swaps
    // it.
    const Handler handler = g_handler.load(std::memory_order_acquire);
    (handler ? handler : reportToStderr)(file, line, expression);
}

// Null brings back the stderr report.
SAssert::Handler SAssert::setHandler(Handler handler) noexcept {
    return g_handler.exchange(handler, std::memory_order_acq_rel);
}

} // namespace NQLib500
