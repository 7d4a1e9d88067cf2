// A scripted table, copied from the test's ZxFakeTable. Rowsets share it, so a reset that drops
// the script leaves their rows in place.
#ifndef ZXDB_FAKE_FAKETABLE_H
#define ZXDB_FAKE_FAKETABLE_H

#include "fakecell.h"

#include <string>
#include <string_view>
#include <vector>

namespace zxfake {

struct FakeField {
    std::u16string name;
    uint32_t valueType = QEUnknownValue;
    uint32_t fieldSize = 0;
    uint32_t attributes = 0;
    uint32_t precision = 0;
};

struct FakeParameter {
    std::u16string name;
    uint32_t direction = 0;
    uint32_t valueType = QEUnknownValue;
    uint32_t fieldSize = 0;

    FakeParameter() = default;
    explicit FakeParameter(const ZxFakeParameter& parameter);
};

class FakeTable {
public:
    explicit FakeTable(const ZxFakeTable& table);

    std::u16string name;
    std::u16string qualifiedName;
    uint32_t tableType = QETableType_BaseTable;
    std::vector<FakeField> fields;
    std::vector<std::vector<FakeCell>> rows;
    std::vector<FakeParameter> parameters;
    // The qualifier path above the table and each qualifier's description (empty: none).
    std::vector<std::u16string> qualifiers;
    std::vector<std::u16string> qualifierDescriptions;

    // Compares with the qualified name, without regard to (ASCII) case.
    bool isNamed(std::u16string_view text) const;
    // The 0-based column of the name's occurrence after `repeat` earlier ones; -1 if none.
    int32_t findField(std::u16string_view fieldName, uint32_t repeat) const;
};

// A scripted qualifier tree.
struct FakeQualifier {
    std::u16string name;
    std::u16string description;
    std::vector<FakeQualifier> children;

    explicit FakeQualifier(const ZxFakeQualifier& qualifier);
};

bool sameTextIgnoringCase(std::u16string_view a, std::u16string_view b);

} // namespace zxfake

#endif
