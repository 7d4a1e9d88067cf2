// QETslvRecord: an open record of the binary archive.
#ifndef ZXQE_PERSIST_QETSLVRECORD_H
#define ZXQE_PERSIST_QETSLVRECORD_H

#include "qerecordbase.h"

class QETslvRecord final : public QERecordBase {
public:
    // Stream position of the first byte after the length field.
    int64_t startOfValueBytes = 0;
    // Size of the length field: 0, 1, 2 or 4.
    uint16_t nLengthBytes = 0;
    // The low byte of the tag id when the record is masked, else 0.
    uint8_t maskByte = 0;
    // Whether the record's strings carry a length prefix (reading).
    bool enhancedStrings = true;
    // The number of value bytes (reading; the writer learns it when the record ends).
    uint32_t recordLength = 0;
};

#endif
