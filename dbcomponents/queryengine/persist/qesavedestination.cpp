/*
 * Picks the one place a save writes to and, for memory, turns the finished bytes into the caller's
 * VARIANT. A file name wins over a stream and a stream over memory; the rest are ignored. The
 * memory pointer is set only in the memory case, which is how storeText and storeBytes know to do
 * nothing otherwise. They read the stream's buffer, so they belong after the last write.
 */
#include "qesavedestination.h"

#include "qeexception.h"
#include "qefiledatastream.h"
#include "qehugepages.h"
#include "qeistreamdatastream.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"

#include "win/oleauto.h"
#include "win/safearray.h"

#include <cstring>

using NQLib500::SWCharString;

namespace {

// The blocks a memory destination grows by.
constexpr uint32_t kMemoryBlockSize = 65536;

} // namespace

QESaveDestination::QESaveDestination(const SWCharString& fileName, IStream* stream,
                                     VARIANT* memoryOutput_)
    : memoryOutput(memoryOutput_) {
    if (!fileName.isEmpty()) {
        auto file = std::make_unique<QEFileDataStream>();
        file->openForWriting(fileName, true);
        destination = std::move(file);
    } else if (stream) {
        destination = std::make_unique<QEIStreamDataStream>(stream);
    } else if (memoryOutput) {
        auto made = std::make_unique<QEMemoryDataStream>(kMemoryBlockSize);
        // Kept before ownership moves into destination, which frees the stream; this pointer only
        // borrows it.
        memory = made.get();
        destination = std::move(made);
    } else {
        throw QEException(kQENoDestination, kQENoDestinationMessage);
    }
}

QESaveDestination::~QESaveDestination() = default;

void QESaveDestination::storeText() {
    if (!memory)
        return;
    VARIANT output;
    VariantInit(&output);
    if (memory->length() >= 1) {
        memory->seek(0, QEDataStreamBase::kFromEnd);
        memory->writeWideTerminator();
        const auto* text = reinterpret_cast<const OLECHAR*>(memory->getData());
        // The terminator is counted in the length and taken off again: ten characters are 20
        // bytes, 22 with the terminator, and 22 / 2 - 1 is 10.
        BSTR made = SysAllocStringLen(text, UINT(memory->length() / 2 - 1));
        if (!made)
            throw QEException(E_OUTOFMEMORY);
        V_BSTR(&output) = made;
        V_VT(&output) = VT_BSTR;
    }
    *memoryOutput = output;
}

void QESaveDestination::storeBytes() {
    if (!memory)
        return;
    const int64_t length = memory->length();
    // The array's element count is 32 bits wide, so a longer result is refused before the cast
    // could cut it short.
    if (length > int64_t(UINT32_MAX))
        throw QEException(E_OUTOFMEMORY);
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(length));
    if (!array)
        throw QEException(E_OUTOFMEMORY);
    // With no bytes the output is still an array, of zero elements, where storeText gives
    // VT_EMPTY.
    if (length > 0) {
        AdviseHugePages(array->pvData, size_t(length));
        std::memcpy(array->pvData, memory->getData(), size_t(length));
    }
    VARIANT output;
    VariantInit(&output);
    V_ARRAY(&output) = array;
    V_VT(&output) = VT_ARRAY | VT_UI1;
    *memoryOutput = output;
}
