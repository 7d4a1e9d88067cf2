/*
 * Copies the test's tables, parameters and qualifier trees into objects that own their data, and
 * finds tables and fields by name. A null array counts as having no entries, whatever its count
 * says. Name comparison folds just A to Z, so other letters must match exactly.
 */
#include "faketable.h"

#include <algorithm>

namespace zxfake {

namespace {

char16_t foldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

} // namespace

bool sameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return foldAscii(x) == foldAscii(y); });
}

FakeParameter::FakeParameter(const ZxFakeParameter& parameter)
    : name(parameter.name ? parameter.name : u""), direction(parameter.direction),
      valueType(parameter.valueType), fieldSize(parameter.fieldSize) {}

// The qualified name falls back to name, which works because name is declared, and so initialised,
// first.
FakeTable::FakeTable(const ZxFakeTable& table)
    : name(table.name ? table.name : u""),
      qualifiedName(table.qualifiedName ? table.qualifiedName : name),
      tableType(table.tableType ? table.tableType : uint32_t(QETableType_BaseTable)) {
    for (uint32_t i = 0; table.fields && i < table.nFields; ++i) {
        const ZxFakeField& field = table.fields[i];
        fields.push_back({field.name ? field.name : u"", field.valueType, field.fieldSize,
                          field.attributes, field.precision});
    }
    for (uint32_t r = 0; table.cells && r < table.nRows; ++r) {
        std::vector<FakeCell> row;
        // Cells lie row after row, so the fields must be filled in before: with 3 fields, row 2
        // column 1 is cell 7.
        for (uint32_t c = 0; c < fields.size(); ++c)
            row.emplace_back(table.cells[size_t(r) * fields.size() + c]);
        rows.push_back(std::move(row));
    }
    for (uint32_t i = 0; table.parameters && i < table.nParameters; ++i)
        parameters.emplace_back(table.parameters[i]);
}

FakeQualifier::FakeQualifier(const ZxFakeQualifier& qualifier)
    : name(qualifier.name ? qualifier.name : u""),
      description(qualifier.description ? qualifier.description : u"") {
    for (uint32_t i = 0; qualifier.children && i < qualifier.nChildren; ++i)
        children.emplace_back(qualifier.children[i]);
}

bool FakeTable::isNamed(std::u16string_view text) const {
    return sameTextIgnoringCase(qualifiedName, text);
}

int32_t FakeTable::findField(std::u16string_view fieldName, uint32_t repeat) const {
    for (size_t i = 0; i < fields.size(); ++i) {
        // The count drops on a name match alone, since && stops early. For fields A, B, a and
        // repeat 1, searching "a" passes column 0 and returns 2.
        if (sameTextIgnoringCase(fields[i].name, fieldName) && repeat-- == 0)
            return int32_t(i);
    }
    return -1;
}

} // namespace zxfake
