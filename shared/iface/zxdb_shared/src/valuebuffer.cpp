// Value buffers by value type: size, copy, store into a caller's block, free.
#include "valuebuffer.h"

#include "dbassert.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_values.h"

#include "win/globalmem.h"
#include "win/unknwn.h"

#include <cstdlib>
#include <cstring>

namespace {

// Reads the value bytewise, since a value buffer need not be aligned for a pointer or handle.
template <class T>
T heldIn(const void* buffer) {
    T held;
    std::memcpy(&held, buffer, sizeof(T));
    return held;
}

void addReference(const void* buffer) {
    if (IUnknown* unknown = heldIn<IUnknown*>(buffer))
        unknown->AddRef();
}

// A new 8-byte holder of `held`, or null.
template <class T>
void* newHolder(T held) {
    static_assert(sizeof(T) == 8);
    void* holder = std::malloc(sizeof(T));
    if (holder != nullptr)
        std::memcpy(holder, &held, sizeof(T));
    return holder;
}

} // namespace

// Text types have no fixed size, so asking for QEStringValue returns 0 and is reported just like
// an unknown type.
extern "C" uint32_t DbValueTypeSize(uint32_t valueType) {
    const zxdb::BufferLayout layout = zxdb::bufferLayout(valueType);
    if (layout.size == 0)
        ZXDB_REPORT("false", "dbdllcommon");
    return layout.size;
}

// The result is a new block that the caller frees with FreeDbValueBuffer and the same value type.
// A null buffer gives null without a report; an unknown type gives null with one.
extern "C" void* CopyDbValueBuffer(const void* buffer, uint32_t valueType) {
    if (buffer == nullptr)
        return nullptr;
    const zxdb::BufferLayout layout = zxdb::bufferLayout(valueType);
    switch (layout.kind) {
    case zxdb::BufferKind::Fixed:
    // For a pointer value only the 8 bytes of the pointer are copied, so both buffers refer to the
    // same target.
    case zxdb::BufferKind::Pointer: {
        void* copy = std::malloc(layout.size);
        if (copy != nullptr)
            std::memcpy(copy, buffer, layout.size);
        return copy;
    }
    case zxdb::BufferKind::Text:
        return DuplicateWideString(static_cast<const DbChar*>(buffer));
    case zxdb::BufferKind::Blob: {
        // A copy of the bytes in a global-memory block of its own.
        HGLOBAL copy = CopyGlobalMemory(heldIn<HGLOBAL>(buffer));
        void* holder = newHolder(copy);
        // Without a holder nothing would own the new global block, so it is freed here.
        if (holder == nullptr)
            GlobalFree(copy);
        return holder;
    }
    case zxdb::BufferKind::Interface: {
        void* holder = newHolder(heldIn<IUnknown*>(buffer));
        // The reference is added only once the holder exists; a failed allocation leaves the
        // object's count as it was.
        if (holder != nullptr)
            addReference(holder);
        return holder;
    }
    case zxdb::BufferKind::None:
        break;
    }
    ZXDB_REPORT("false", "dbdllcommon");
    return nullptr;
}

// Overwrites the destination without releasing what it held, so a handle or interface pointer
// already there must be let go by the caller first.
extern "C" void StoreDbValueBuffer(const void* buffer, void* destination, uint32_t destinationSize,
                                   uint32_t valueType) {
    if (buffer == nullptr || destination == nullptr) {
        ZXDB_REPORT("false", "dbdllcommon");
        return;
    }
    const zxdb::BufferLayout layout = zxdb::bufferLayout(valueType);
    // Text is cut to fit rather than refused. A destination of 21 bytes gives 10 units: at most 9
    // of text and the terminator. Below 2 bytes nothing is written.
    if (layout.kind == zxdb::BufferKind::Text) {
        CopyStringBounded(static_cast<DbChar*>(destination), destinationSize / sizeof(DbChar),
                          static_cast<const DbChar*>(buffer));
        return;
    }
    // Every other layout needs its whole size in the destination.
    if (layout.kind == zxdb::BufferKind::None || destinationSize < layout.size) {
        ZXDB_REPORT("false", "dbdllcommon");
        return;
    }
    switch (layout.kind) {
    case zxdb::BufferKind::Blob: {
        const HGLOBAL copy = CopyGlobalMemory(heldIn<HGLOBAL>(buffer));
        std::memcpy(destination, &copy, sizeof(copy));
        break;
    }
    case zxdb::BufferKind::Interface:
        std::memcpy(destination, buffer, layout.size);
        // The destination now holds the same interface pointer as the buffer, so it needs a
        // reference of its own; each side can then release independently.
        addReference(destination);
        break;
    default:
        std::memcpy(destination, buffer, layout.size);
        break;
    }
}

// Releases what the buffer owns first and the block last, because the handle or interface pointer
// is read out of the block. The type must be the one the buffer was made with, as nothing in the
// block tells it.
extern "C" void FreeDbValueBuffer(void* buffer, uint32_t valueType) {
    if (buffer == nullptr)
        return;
    switch (zxdb::bufferKind(valueType)) {
    case zxdb::BufferKind::Fixed:
    case zxdb::BufferKind::Text:
        break;
    case zxdb::BufferKind::Blob:
        GlobalFree(heldIn<HGLOBAL>(buffer));
        break;
    case zxdb::BufferKind::Pointer:
        // Not expected here; the block goes, what it points at stays.
        ZXDB_REPORT("false", "dbdllcommon");
        break;
    case zxdb::BufferKind::Interface:
        if (IUnknown* unknown = heldIn<IUnknown*>(buffer))
            unknown->Release();
        break;
    case zxdb::BufferKind::None:
        // An unknown layout may own more than the block: keep it.
        ZXDB_REPORT("false", "dbdllcommon");
        return;
    }
    std::free(buffer);
}
