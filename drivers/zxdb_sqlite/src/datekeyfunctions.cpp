/*
 * Turns stored dates and times into text keys inside SQL statements. SQLite calls dateKey(), which
 * has dateKeyText() read the argument as a cell of the value type and format it. One table ties
 * each SQL name to its callback and value type and serves both registration and lookup, so a name
 * handed to a writer of SQL is one that gets registered.
 */
#include "datekeyfunctions.h"

#include "cell.h"
#include "datetimetext.h"

#include "zxdb_shared/zxdb_qeenums.h"

#include <sqlite3.h>

namespace zxsqlite {

namespace {

template <uint32_t ValueType>
std::optional<Text> dateKeyText(sqlite3_value* argument) {
    std::optional<DbDateTime> value = dateTimeOfCell(Cell::ofValue(argument), ValueType);
    if (!value)
        return std::nullopt;
    if (ValueType == QEDateValue)
        return formatDate(*value);
    // Milliseconds are written even when 0, so that keys of one type share one width: 10:00
    // becomes 10:00:00.000.
    if (ValueType == QETimeValue)
        return formatTime(*value, true);
    return formatDateTime(*value, true);
}

// Called by SQLite: nothing may leave it as an exception.
template <uint32_t ValueType>
void dateKey(sqlite3_context* context, int, sqlite3_value** arguments) {
    try {
        const std::optional<Text> text = dateKeyText<ValueType>(arguments[0]);
        if (!text) {
            sqlite3_result_null(context);
            return;
        }
        // The length is in bytes, two for each UTF-16 unit, and SQLITE_TRANSIENT makes SQLite copy
        // the text before it is destroyed here.
        sqlite3_result_text16(context, text->data(), int(text->size() * 2), SQLITE_TRANSIENT);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

struct DateKey {
    const char16_t* name16;
    const char* name;
    void (*function)(sqlite3_context*, int, sqlite3_value**);
    uint32_t valueType;
};

constexpr DateKey kFunctions[] = {
    {u"zxdate", "zxdate", dateKey<QEDateValue>, QEDateValue},
    {u"zxtime", "zxtime", dateKey<QETimeValue>, QETimeValue},
    {u"zxdatetime", "zxdatetime", dateKey<QEDatetimeValue>, QEDatetimeValue},
};

} // namespace

const char16_t* dateKeyFunction(uint32_t valueType) {
    for (const auto& function : kFunctions) {
        if (function.valueType == valueType)
            return function.name16;
    }
    return nullptr;
}

int registerDateKeyFunctions(sqlite3* db) {
    for (const auto& function : kFunctions) {
        // SQLITE_INNOCUOUS keeps the functions usable in views and triggers although the
        // connection does not trust its schema.
        int rc = sqlite3_create_function_v2(db, function.name, 1,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                            nullptr, function.function, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace zxsqlite
