// Runs the body of an entry point so that nothing is thrown across the module boundary: a
// DriverError becomes its result code and a one-link error chain, a lack of memory
// DbErr_OutOfMemory, anything else DbErr_Unexpected.
#ifndef ZXDB_SQLITE_ENTRYPOINTGUARD_H
#define ZXDB_SQLITE_ENTRYPOINTGUARD_H

#include "drivererror.h"
#include "errorchain.h"

#include <new>

namespace zxsqlite {

template <class Body>
DbResult guardedCall(DbErrorInfo** err, Body&& body) noexcept {
    if (err)
        *err = nullptr;
    auto report = [err](DbResult code, TextView message, uint32_t nativeError) {
        if (err)
            *err = makeErrorChain(code, message, nativeError);
        return code;
    };
    try {
        return body();
    } catch (const DriverError& error) {
        return report(error.code(), error.message(), error.nativeError());
    } catch (const std::bad_alloc&) {
        return report(DbErr_OutOfMemory, u"Out of memory.", 0);
    } catch (...) {
        return report(DbErr_Unexpected, u"Unexpected failure in the SQLite driver.", 0);
    }
}

} // namespace zxsqlite

#endif
