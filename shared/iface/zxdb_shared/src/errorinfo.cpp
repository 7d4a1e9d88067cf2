// DbErrorInfo: one link of a driver's error chain, and the deep copy of a whole chain.
#include "heap.h"

#include "zxdb_shared/zxdb_dbapi.h"

#include <new>

namespace {

// Destroys and frees every link after `head`, without recursion so that long chains cost no
// stack.
void releaseFollowingLinks(DbErrorInfo& head) {
    DbErrorInfo* link = head.next;
    head.next = nullptr;
    while (link != nullptr) {
        DbErrorInfo* following = link->next;
        // The destructor releases following links itself, so the link is detached first; otherwise
        // it would free the rest of the chain that this loop still holds.
        link->next = nullptr;
        link->~DbErrorInfo();
        std::free(link);
        link = following;
    }
}

} // namespace

DbErrorInfo::DbErrorInfo() : DbErrorInfo(0, nullptr) {}

DbErrorInfo::DbErrorInfo(uint32_t code, const DbChar* text)
    : next(nullptr), errorCode(code), message(zxdb::heap::duplicate(text)), nativeError(0) {}

DbErrorInfo::DbErrorInfo(const DbErrorInfo& other)
    : next(nullptr), errorCode(other.errorCode), message(zxdb::heap::duplicate(other.message)),
      nativeError(other.nativeError) {
    try {
        DbErrorInfo* last = this;
        // New links are appended at the tail, which keeps the order of the source. They are built
        // from code and text, because copying a link with the copy constructor would copy its
        // followers as well.
        for (const DbErrorInfo* source = other.next; source != nullptr; source = source->next) {
            void* memory = zxdb::heap::allocateRecord<DbErrorInfo>();
            try {
                last->next = new (memory) DbErrorInfo(source->errorCode, source->message);
            } catch (...) {
                // The new memory is not part of the chain yet, so the outer handler could not
                // reach it.
                std::free(memory);
                throw;
            }
            last = last->next;
            last->nativeError = source->nativeError;
        }
    } catch (...) {
        // A constructor that throws does not get its destructor run, so the links and the message
        // are released by hand.
        releaseFollowingLinks(*this);
        zxdb::heap::release(message);
        throw;
    }
}

DbErrorInfo::~DbErrorInfo() {
    releaseFollowingLinks(*this);
    zxdb::heap::release(message);
}

extern "C" DbErrorInfo* InitDbErrorInfo(DbErrorInfo* memory, uint32_t errorCode,
                                        const DbChar* message) {
    return new (memory) DbErrorInfo(errorCode, message);
}

extern "C" DbErrorInfo* CopyDbErrorInfo(DbErrorInfo* memory, const DbErrorInfo* other) {
    if (other == nullptr)
        return new (memory) DbErrorInfo();
    return new (memory) DbErrorInfo(*other);
}

// Frees the following links with their records, but for the first link just its contents; its
// memory belongs to the caller.
extern "C" void FreeDbErrorInfo(DbErrorInfo* info) {
    if (info != nullptr)
        info->~DbErrorInfo();
}
