/*
 * Keeps one assertion handler for the whole library in an atomic pointer, so it can be replaced
 * while other threads report; with none set, reports do nothing.
 */
#include "dbassert.h"

#include "zxdb_shared/zxdb_assert.h"

#include <atomic>

namespace {

constinit std::atomic<DbAssertionHandler> g_handler{nullptr};

} // namespace

namespace zxdb {

void reportAssertion(const char* sourceFile, int32_t line, const char* expression) {
    // One load serves both the test and the call, so a concurrent reset to null cannot come
    // between them.
    if (DbAssertionHandler handler = g_handler.load(std::memory_order_acquire))
        handler(sourceFile, line, expression);
}

} // namespace zxdb

extern "C" DbAssertionHandler SetDbAssertionHandler(DbAssertionHandler handler) {
    return g_handler.exchange(handler, std::memory_order_acq_rel);
}
