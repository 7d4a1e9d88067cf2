/*
 * Builds and frees one-link error chains in malloc memory, and turns a failed allocation or text
 * copy into a null result, because both functions are noexcept.
 */
#include "errorchain.h"

#include "zxdb_shared/zxdb_dbapi.h"

#include <cstdlib>

namespace zxsqlite {

DbErrorInfo* makeErrorChain(DbResult code, TextView message, uint32_t nativeError) noexcept {
    void* memory = std::malloc(sizeof(DbErrorInfo));
    if (!memory)
        return nullptr;
    try {
        Text text(message);
        DbErrorInfo* link = InitDbErrorInfo(static_cast<DbErrorInfo*>(memory), code, text.c_str());
        link->nativeError = nativeError;
        return link;
    } catch (...) {
        std::free(memory);
        return nullptr;
    }
}

void freeErrorChain(DbErrorInfo* chain) noexcept {
    if (!chain)
        return;
    // The contents go first, since freeing the link loses the pointers to them.
    FreeDbErrorInfo(chain);
    std::free(chain);
}

} // namespace zxsqlite
