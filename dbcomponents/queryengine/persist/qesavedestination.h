// QESaveDestination: where one save writes, the first of those given: a file (an existing one
// overwritten), an IStream, or a growable memory stream whose bytes go into the caller's
// VARIANT once the save is complete. Closing (or destroying) it closes the file and releases the
// IStream.
#ifndef ZXQE_PERSIST_QESAVEDESTINATION_H
#define ZXQE_PERSIST_QESAVEDESTINATION_H

#include "qedatastreambase.h"

#include "nqlib/swcharstring.h"
#include "win/objidl.h"
#include "win/oaidl.h"

#include <memory>

class QEMemoryDataStream;

class QESaveDestination {
public:
    // Opens the destination. None given: 0x80049201 (message 227); the failures of opening
    // the file pass unchanged.
    QESaveDestination(const NQLib500::SWCharString& fileName, IStream* stream,
                      VARIANT* memoryOutput);
    ~QESaveDestination();
    QESaveDestination(const QESaveDestination&) = delete;
    QESaveDestination& operator=(const QESaveDestination&) = delete;

    QEDataStreamBase& getStream() noexcept { return *destination; }
    bool isMemory() const noexcept { return memory != nullptr; }

    // For memory, the complete result into the memory output: the UTF-16 text written as a
    // BSTR (VT_EMPTY when nothing was written), or the bytes as VT_ARRAY | VT_UI1. Does nothing
    // for a file or a stream. Out of memory: E_OUTOFMEMORY, and the output is left as it was.
    void storeText();
    void storeBytes();

    void close() { destination->close(); }

private:
    std::unique_ptr<QEDataStreamBase> destination;
    QEMemoryDataStream* memory = nullptr;
    VARIANT* memoryOutput;
};

#endif
