/*
 * Repairs the names in a driver's field and parameter lists in place, swapping a record's heap
 * string for a new one. Positions are list indexes, so a null record is skipped but still counts.
 * Naming the unnamed fields comes before making names unique, since a generated name may equal one
 * the driver sent.
 */
#include "driverlistfixups.h"

#include "nqlib/swcharstring.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

using NQLib500::SWCharString;

namespace {

std::u16string_view viewOf(const DbChar* text) noexcept {
    return text ? std::u16string_view(text) : std::u16string_view();
}

// Replaces the record's heap string by a copy of the name.
void replaceText(DbChar*& member, const std::u16string& name) {
    // The copy is made before the old string is freed, so a failed allocation leaves the record
    // with its old name.
    DbChar* copy = DuplicateWideString(name.c_str());
    if (!copy)
        throw std::bad_alloc();
    std::free(member);
    member = copy;
}

std::u16string numbered(std::u16string_view prefix, size_t number) {
    const std::string digits = std::to_string(number);
    std::u16string name(prefix);
    name.append(digits.begin(), digits.end());
    return name;
}

} // namespace

void NameUnnamedDbFields(DbRecordList<DbFieldInfo>& fields) {
    for (size_t position = 0; position < fields.size(); ++position) {
        DbFieldInfo* field = fields[position].get();
        // A null and an empty name both count as unnamed; the third field, at position 2, becomes
        // Expr1002.
        if (field && viewOf(field->fieldName).empty())
            replaceText(field->fieldName, numbered(u"Expr", 1000 + position));
    }
}

void MakeDbFieldNamesUnique(DbRecordList<DbFieldInfo>& fields) {
    for (size_t first = 0; first < fields.size(); ++first) {
        if (!fields[first])
            continue;
        // The counter restarts for each earlier field: with A, B, a, b the results are a(1) under
        // A and b(1) under B.
        size_t repeats = 0;
        for (size_t later = first + 1; later < fields.size(); ++later) {
            DbFieldInfo* field = fields[later].get();
            // The earlier name is read again each time: its record is not changed here.
            const std::u16string_view name = viewOf(fields[first]->fieldName);
            if (!field || !SWCharString::equalsNoCase(name, viewOf(field->fieldName)))
                continue;
            // The new name starts from the earlier field's spelling, not the later one's: Name
            // followed by NAME gives Name(1).
            std::u16string renamed(name);
            renamed += numbered(u"(", ++repeats);
            renamed += u')';
            replaceText(field->fieldName, renamed);
        }
    }
}

void NameUnnamedDbParameters(DbRecordList<DbParameter>& parameters) {
    for (size_t position = 0; position < parameters.size(); ++position) {
        DbParameter* parameter = parameters[position].get();
        if (parameter && viewOf(parameter->parameterName).empty())
            replaceText(parameter->parameterName, numbered(u"Param", position + 1));
    }
}
