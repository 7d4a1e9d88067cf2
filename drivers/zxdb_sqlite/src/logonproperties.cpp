/*
 * Holds the table of logon properties and reads a property of a logon record as text. Whatever
 * accepted type the caller stored, the value becomes text first, so that the settings code has one
 * form to parse. An absent value gives null, which is kept apart from a value of an unaccepted
 * type, which fails.
 */
#include "logonproperties.h"

#include "drivererror.h"
#include "literalformatter.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_values.h"

#include <cmath>
#include <cstring>

namespace zxsqlite {

namespace {

constexpr uint32_t kMandatory = 32; // QEPropAttribute_MandatoryValue

// LogonSettings::fromLogon() takes its fallbacks from its own members and not from this table, so
// a changed default must be changed in both places.
constexpr LogonPropertyDefinition kDefinitions[] = {
    {kDataFile, u"", u"The SQLite database file, or :memory: for a new database in memory.",
     kMandatory},
    {kReadOnly, u"Yes", u"Yes: the database is only read. No: commands may change it.", 0},
    {kCreate, u"No",
     u"Yes: a database file that does not exist is created. No: it fails the logon.", 0},
    {kBusyTimeout, u"5000", u"Milliseconds to wait while another connection locks the database.",
     0},
    {kForeignKeys, u"Yes", u"Yes: changes are checked against the foreign keys.", 0},
    {kCaseSensitive, u"No", u"Yes: selections compare texts and patterns with regard to case.", 0},
    {kThreadSafe, u"Yes", u"No: the connection is used from one worker thread only.", 0},
};

// Copying the bytes reads the value without asking for any alignment of the buffer.
template <class T>
T load(const void* buffer) {
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

} // namespace

// The span points at a constant table, so it stays valid for the whole run.
std::span<const LogonPropertyDefinition> logonPropertyDefinitions() {
    return kDefinitions;
}

std::optional<Text> logonPropertyText(const DbLogonInfo* logon, const char16_t* name) {
    if (!logon || !logon->logonProperties)
        return std::nullopt;
    const DbChar* names[] = {name};
    const DbProperty* property = FindDbProperties(logon->logonProperties, names, 1);
    if (!property || !property->value)
        return std::nullopt;
    const DbValue& value = *property->value;
    // A property that is present but holds nothing counts as absent, so callers use their
    // fallback.
    if (value.kind == DbValueKind_None || !value.content)
        return std::nullopt;
    if (value.kind == DbValueKind_Scalar) {
        const void* buffer = value.content;
        switch (value.valueType) {
        case QEStringValue:
        case QEMemoValue:
            // No length is passed, so the text must end in a zero character.
            return Text(static_cast<const DbChar*>(buffer));
        case QEBooleanValue:
            // A Boolean is read as 16 bits, and only the value 1 gives Yes.
            return Text(load<uint16_t>(buffer) == 1 ? u"Yes" : u"No");
        case QEInt8sValue:
            return decimalText(int64_t(load<int8_t>(buffer)));
        case QEInt8uValue:
            return decimalText(int64_t(load<uint8_t>(buffer)));
        case QEInt16sValue:
            return decimalText(int64_t(load<int16_t>(buffer)));
        case QEInt16uValue:
            return decimalText(int64_t(load<uint16_t>(buffer)));
        case QEInt32sValue:
            return decimalText(int64_t(load<int32_t>(buffer)));
        case QEInt32uValue:
            return decimalText(int64_t(load<uint32_t>(buffer)));
        case QEInt64sValue:
            return decimalText(load<int64_t>(buffer));
        case QEInt64uValue:
            return decimalText(load<uint64_t>(buffer));
        case QENumberValue: {
            auto number = load<double>(buffer);
            // A whole number is written without a fraction: 5000.0 gives 5000, which
            // millisecondsOf() can parse, while realText() would give 5000.0, which it refuses.
            // The bound keeps the cast to int64_t exact and in range; NaN and infinity fail the
            // test and go to realText().
            if (std::trunc(number) == number && std::fabs(number) < 1e15)
                return decimalText(int64_t(number));
            return realText(number);
        }
        default:
            // Other scalar types leave the switch here and meet the same failure as lists and
            // ranges.
            break;
        }
    }
    fail(DbErr_InvalidArgument,
         u"The logon property '" + Text(name) + u"' has a value of a type that is not accepted.");
}

} // namespace zxsqlite
