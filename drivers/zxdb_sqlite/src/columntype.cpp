/*
 * Maps declared column types, storage classes and engine value types to a ColumnType. A declared
 * type is split into an upper-case name and the numbers in its parentheses; the name is looked up
 * in kNamedTypes and, if absent there, judged by the substrings it contains. All routes end in
 * fromValueType, which sets the default size and attributes; fromDeclaredType then refines size or
 * precision from the declared numbers.
 */
#include "columntype.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_qeenums.h"

#include <sqlite3.h>

#include <algorithm>

namespace zxsqlite {

namespace {

// The size of a string column without a declared length: 65,535 UTF-16 code units.
constexpr uint32_t kStringBytes = 131070;

// Values for ColumnType::attributes: strings and memos get kUnicode, blobs kBinary.
enum Attribute : uint32_t { kBinary = 1, kUnicode = 2 };

struct NamedType {
    const char* name;
    uint32_t valueType;
};

// Exact type names (upper case, blanks between words collapsed).
constexpr NamedType kNamedTypes[] = {
    {"INT", QEInt64sValue},
    {"INTEGER", QEInt64sValue},
    {"BIGINT", QEInt64sValue},
    {"INT8", QEInt64sValue},
    {"UNSIGNED BIG INT", QEInt64sValue},
    {"MEDIUMINT", QEInt32sValue},
    {"INT4", QEInt32sValue},
    {"SMALLINT", QEInt16sValue},
    {"INT2", QEInt16sValue},
    {"TINYINT", QEInt8uValue},
    {"BOOL", QEBooleanValue},
    {"BOOLEAN", QEBooleanValue},
    {"BIT", QEBooleanValue},
    {"REAL", QENumberValue},
    {"FLOAT", QENumberValue},
    {"DOUBLE", QENumberValue},
    {"DOUBLE PRECISION", QENumberValue},
    {"MONEY", QECurrencyValue},
    {"CURRENCY", QECurrencyValue},
    {"NUMERIC", QENumberValue},
    {"DECIMAL", QENumberValue},
    {"NUMBER", QENumberValue},
    {"DATE", QEDateValue},
    {"TIME", QETimeValue},
    {"DATETIME", QEDatetimeValue},
    {"TIMESTAMP", QEDatetimeValue},
    {"CHAR", QEStringValue},
    {"CHARACTER", QEStringValue},
    {"VARCHAR", QEStringValue},
    {"VARYING CHARACTER", QEStringValue},
    {"CHARACTER VARYING", QEStringValue},
    {"NCHAR", QEStringValue},
    {"NATIVE CHARACTER", QEStringValue},
    {"NVARCHAR", QEStringValue},
    {"TEXT", QEStringValue},
    {"STRING", QEStringValue},
    {"CLOB", QEMemoValue},
    {"MEMO", QEMemoValue},
    {"LONGTEXT", QEMemoValue},
    {"MEDIUMTEXT", QEMemoValue},
    {"NTEXT", QEMemoValue},
    {"BLOB", QEBlobValue},
    {"BINARY", QEBlobValue},
    {"VARBINARY", QEBlobValue},
    {"LONGBLOB", QEBlobValue},
};

// Upper-cased words of the name before "(", joined by single blanks; the numbers inside the
// parentheses.
struct SplitType {
    std::string name;
    // -1 means that no digit was found, as distinct from a declared 0.
    int64_t first = -1;
    int64_t second = -1;
};

// Anything after the closing parenthesis is ignored, so "int(10) unsigned" gives the name "INT"
// and first = 10. A non-ASCII character becomes '?', which no named type contains.
SplitType split(TextView declared) {
    SplitType result;
    size_t i = 0;
    bool pendingBlank = false;
    for (; i < declared.size() && declared[i] != u'('; ++i) {
        char16_t c = declared[i];
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            // A blank is only noted here and written before the next word, so leading and trailing
            // blanks vanish and a run of them counts as one.
            pendingBlank = !result.name.empty();
            continue;
        }
        if (pendingBlank)
            result.name.push_back(' ');
        pendingBlank = false;
        result.name.push_back(c < 0x80 ? char(asciiUpper(c)) : '?');
    }
    int64_t* target = &result.first;
    // Steps over the "(". Without one, i is already at the end and the loop does not run.
    for (++i; i < declared.size() && declared[i] != u')'; ++i) {
        char16_t c = declared[i];
        if (c >= u'0' && c <= u'9') {
            if (*target < 0)
                *target = 0;
            // Digits stop counting once the value has reached 1,000,000, so it never exceeds
            // 9,999,999 and cannot overflow, even when doubled later.
            if (*target < 1000000)
                *target = *target * 10 + (c - u'0');
        } else if (c == u',') {
            // Without this switch the digits of "(10,2)" would run together as 102.
            target = &result.second;
        }
    }
    return result;
}

// The order of the tests decides for names that match several: "FLOATING POINT" contains INT and
// is an integer. Only names absent from kNamedTypes get here.
uint32_t byAffinity(const std::string& name) {
    if (name.find("INT") != std::string::npos)
        return QEInt64sValue;
    if (name.find("CHAR") != std::string::npos || name.find("TEXT") != std::string::npos)
        return QEStringValue;
    if (name.find("CLOB") != std::string::npos)
        return QEMemoValue;
    if (name.find("BLOB") != std::string::npos)
        return QEBlobValue;
    return QENumberValue;
}

} // namespace

ColumnType ColumnType::fromValueType(uint32_t valueType) {
    ColumnType type;
    type.valueType = valueType;
    switch (valueType) {
    case QEStringValue:
        type.fieldSize = kStringBytes;
        type.attributes = kUnicode;
        break;
    case QEMemoValue:
        // Memos and blobs keep a fieldSize of 0.
        type.attributes = kUnicode;
        break;
    case QEBlobValue:
        type.attributes = kBinary;
        break;
    default:
        type.fieldSize = DbValueTypeSize(valueType);
        break;
    }
    return type;
}

ColumnType ColumnType::fromDeclaredType(TextView declaredType) {
    // The qualification is needed because the variable being declared already hides the function
    // of the same name.
    SplitType split = zxsqlite::split(declaredType);
    if (split.name.empty())
        return fromValueType(QEStringValue);
    uint32_t valueType = 0;
    auto named = std::find_if(std::begin(kNamedTypes), std::end(kNamedTypes),
                              [&](const NamedType& t) { return split.name == t.name; });
    valueType = named != std::end(kNamedTypes) ? named->valueType : byAffinity(split.name);
    ColumnType type = fromValueType(valueType);
    // The declared length counts characters and fieldSize bytes: VARCHAR(40) gives 80, while
    // VARCHAR(100000) is capped at 131070. A length of 0 or none keeps the default size.
    if (valueType == QEStringValue && split.first > 0)
        type.fieldSize = uint32_t(std::min<int64_t>(split.first * 2, kStringBytes));
    // DECIMAL(10,2) gives precision 10; other number types, NUMBER included, keep 0.
    if ((split.name == "DECIMAL" || split.name == "NUMERIC") && split.first > 0)
        type.precision = uint32_t(split.first);
    return type;
}

ColumnType ColumnType::fromStorageClass(int storageClass) {
    switch (storageClass) {
    case SQLITE_INTEGER:
        return fromValueType(QEInt64sValue);
    case SQLITE_FLOAT:
        return fromValueType(QENumberValue);
    case SQLITE_BLOB:
        return fromValueType(QEBlobValue);
    default:
        return fromValueType(QEStringValue);
    }
}

} // namespace zxsqlite
