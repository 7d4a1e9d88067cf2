// Scripted values for ZxFakeTable cells and output values.
#ifndef ZXDB_TESTS_FAKEVALUE_H
#define ZXDB_TESTS_FAKEVALUE_H

#include "fakedriver_control.h"

// The type is kept beside the null flag, so a null cell still says what type it would have held.
// The empty braces zero the members not set here.
inline ZxFakeValue fakeNull(uint32_t valueType) {
    ZxFakeValue value{};
    value.valueType = valueType;
    value.isNull = 1;
    return value;
}

// Nothing checks that integer fits valueType, so a test can also script a value outside the type's
// range.
inline ZxFakeValue fakeInteger(uint32_t valueType, int64_t integer) {
    ZxFakeValue value{};
    value.valueType = valueType;
    value.integer = integer;
    return value;
}

inline ZxFakeValue fakeInt32(int32_t integer) {
    return fakeInteger(QEInt32sValue, integer);
}

inline ZxFakeValue fakeNumber(double number) {
    ZxFakeValue value{};
    value.valueType = QENumberValue;
    value.number = number;
    return value;
}

// The text must outlive the call that hands the value to the module (which copies it).
inline ZxFakeValue fakeText(const DbChar* text, uint32_t valueType = QEStringValue) {
    ZxFakeValue value{};
    value.valueType = valueType;
    value.text = text;
    return value;
}

// The third DbDateTime member is fixed at 0, so a test that needs another value there must set it
// on the result.
inline ZxFakeValue fakeDateTime(int32_t julianDay, int32_t seconds,
                                uint32_t valueType = QEDatetimeValue) {
    ZxFakeValue value{};
    value.valueType = valueType;
    value.dateTime = DbDateTime{julianDay, seconds, 0};
    return value;
}

// Only the pointer and the count are stored here, so the bytes must stay readable at least until
// the value is handed over.
inline ZxFakeValue fakeBlob(const void* bytes, uint32_t byteCount) {
    ZxFakeValue value{};
    value.valueType = QEBlobValue;
    value.bytes = bytes;
    value.byteCount = byteCount;
    return value;
}

#endif
