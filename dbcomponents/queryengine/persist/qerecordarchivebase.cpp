/*
 * Supplies behaviour common to record archives: enum values travel as plain 32-bit integers with
 * the name maps ignored, and misuse ends in E_UNEXPECTED.
 */
#include "qerecordarchivebase.h"

#include "qeassert.h"
#include "qeexception.h"

QERecordArchiveBase::~QERecordArchiveBase() = default;

void QERecordArchiveBase::writeEnum(std::u16string_view name, int32_t value,
                                    const QEEnumValueToNameMap*) {
    writeInt32(name, value);
}

void QERecordArchiveBase::readEnum(std::u16string_view name, int32_t& value,
                                   const QEEnumNameToValueMap*) {
    readInt32(name, value);
}

void QERecordArchiveBase::requireRoomForRecord() const {
    // Must pass before another record is opened: with kMaxOpenRecords already on the stack, one
    // more is refused.
    if (recordStack.size() >= kMaxOpenRecords) {
        QE_ASSERT(recordStack.size() < kMaxOpenRecords);
        throw QEException(E_UNEXPECTED);
    }
}

void QERecordArchiveBase::refuseDirection() {
    QE_ASSERT(!"archive used in the wrong direction");
    throw QEException(E_UNEXPECTED);
}
