// QEXmlReadRecord: an open record of a loading XML archive: its element and the cursor on the
// element's children, which every value and nested record read moves on by one.
#ifndef ZXQE_PERSIST_QEXMLREADRECORD_H
#define ZXQE_PERSIST_QEXMLREADRECORD_H

#include "qerecordbase.h"
#include "qexmldomelement.h"

class QEXmlReadRecord final : public QERecordBase {
public:
    QEXmlDomElement recordNode;
    // The next child element to read; null when none is left.
    QEXmlDomElement nextChildNode;
};

#endif
