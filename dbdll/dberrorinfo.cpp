/*
 * Makes, copies and frees error chains whose first link is a malloc block filled by the shared
 * helpers. Exceptions stop here: a bad_alloc from a helper becomes a null result.
 */
#include "dberrorinfo.h"

#include "zxdb_shared/zxdb_dbapi.h"

#include <cstdlib>
#include <new>

namespace {

template <class Fill>
DbErrorInfo* newChain(Fill&& fill) noexcept {
    void* memory = std::malloc(sizeof(DbErrorInfo));
    if (!memory)
        return nullptr;
    try {
        return fill(static_cast<DbErrorInfo*>(memory));
    } catch (const std::bad_alloc&) {
        std::free(memory);
        return nullptr;
    }
}

} // namespace

DbErrorInfo* NewDbErrorInfo(uint32_t errorCode, const DbChar* message) noexcept {
    return newChain(
        [&](DbErrorInfo* memory) { return InitDbErrorInfo(memory, errorCode, message); });
}

DbErrorInfo* NewDbErrorInfoCopy(const DbErrorInfo* chain) noexcept {
    if (!chain)
        return nullptr;
    return newChain([&](DbErrorInfo* memory) { return CopyDbErrorInfo(memory, chain); });
}

void ReleaseDbErrorInfo(DbErrorInfo*& chain) noexcept {
    if (!chain)
        return;
    FreeDbErrorInfo(chain);
    // The head's own block goes last, since FreeDbErrorInfo still needs to read it.
    std::free(chain);
    chain = nullptr;
}

void StoreDbErrorInfo(DbErrorInfo** err, DbErrorInfo* chain) noexcept {
    if (!err) {
        ReleaseDbErrorInfo(chain);
        return;
    }
    // Storing the chain already held there must not free it.
    if (*err != chain)
        ReleaseDbErrorInfo(*err);
    *err = chain;
}
