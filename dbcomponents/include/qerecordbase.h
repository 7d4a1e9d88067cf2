// QERecordBase: an open record of a record archive; each archive derives what it needs to
// finish the record.
#ifndef ZXQE_PERSIST_QERECORDBASE_H
#define ZXQE_PERSIST_QERECORDBASE_H

#include <cstdint>

class QERecordBase {
public:
    virtual ~QERecordBase() = default;

    uint16_t version = 0;
};

#endif
