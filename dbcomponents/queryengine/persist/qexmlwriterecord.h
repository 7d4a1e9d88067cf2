// QEXmlWriteRecord: an open record of a saving XML archive: the element that the record's end
// closes.
#ifndef ZXQE_PERSIST_QEXMLWRITERECORD_H
#define ZXQE_PERSIST_QEXMLWRITERECORD_H

#include "qerecordbase.h"

#include "nqlib/swcharstring.h"

class QEXmlWriteRecord final : public QERecordBase {
public:
    NQLib500::SWCharString elementName;
    // The element was written in its empty form: no end tag follows.
    bool empty = false;
};

#endif
