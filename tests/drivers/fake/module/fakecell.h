// A scripted value (a table cell or an output value), copied from the test's ZxFakeValue.
#ifndef ZXDB_FAKE_FAKECELL_H
#define ZXDB_FAKE_FAKECELL_H

#include "fakedriver_control.h"

#include <string>
#include <vector>

namespace zxfake {

struct FakeCell {
    uint32_t valueType = QEUnknownValue;
    bool isNull = true;
    int64_t integer = 0;
    double number = 0;
    std::u16string text;
    DbDateTime dateTime{DbDateTime_NoDate, DbDateTime_NoTime, 0};
    std::vector<uint8_t> bytes;

    FakeCell() = default;
    explicit FakeCell(const ZxFakeValue& value);
};

} // namespace zxfake

#endif
