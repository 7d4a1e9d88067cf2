/*
 * Big-endian integer reads and writes, built on the read and write of the derived streams.
 */
#include "qedatastreambase.h"

#include "qeexception.h"
#include "qepersisterrors.h"

uint16_t QEDataStreamBase::readInt16u() {
    uint8_t bytes[2];
    readExactly(bytes, 2);
    // The high byte comes first: 0x12 followed by 0x34 gives 0x1234.
    return uint16_t((bytes[0] << 8) | bytes[1]);
}

uint32_t QEDataStreamBase::readInt32u() {
    uint8_t bytes[4];
    readExactly(bytes, 4);
    // Each byte is widened before the shift, since a byte of 0x80 or more moved up by 24 bits does
    // not fit a signed int.
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           bytes[3];
}

void QEDataStreamBase::writeInt16u(uint16_t value) {
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    write(bytes, 2);
}

void QEDataStreamBase::writeInt32u(uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                              uint8_t(value)};
    write(bytes, 4);
}

void QEDataStreamBase::writeWideTerminator() {
    const uint8_t zeros[2] = {0, 0};
    write(zeros, 2);
}

// Turns a short read into an end-of-data exception; the bytes already consumed are not put back.
void QEDataStreamBase::readExactly(void* buffer, uint32_t count) {
    if (read(buffer, count) != count)
        throw QEException(kQEEndOfData, kQEEndOfDataMessage);
}

void QEDataStreamBase::invalidSeek() { throw QEException(E_INVALIDARG); }
