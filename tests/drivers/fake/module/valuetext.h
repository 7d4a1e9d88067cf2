// Text forms of driver values and fields, shared by DbConvertValueToString, the canonical form
// of queries and the logon text of the log.
#ifndef ZXDB_FAKE_VALUETEXT_H
#define ZXDB_FAKE_VALUETEXT_H

#include "zxdb_shared/zxdb_driver.h"

#include <string>
#include <string_view>

namespace zxfake {

std::u16string asciiText(std::string_view text);
// Integers and doubles in their shortest decimal form; dates as "2020-01-31", times as
// "10:00:00", date-times as both; text in single quotes with inner quotes doubled when quote;
// "NULL" for a value without content. False when the type cannot be shown.
bool scalarText(uint32_t valueType, const void* buffer, bool quote, std::u16string& out);
// Scalars as above, ranges as "[a..b]" ("(" or ")" for exclusive ends, "*" for an open end),
// lists as "(a, b)", fields as fieldText, parameters as "?name".
bool valueText(const DbValue* value, bool quote, std::u16string& out);
// "alias.name" (the table's alias, else its name); expressions as "{text}"; summaries as
// "SUM(alias.name)"; parameter fields as "?name".
std::u16string fieldText(const DbFieldInfo* field);
std::u16string tableText(const DbTableInfo* table);
// The parallel parameter and value arrays a call receives: "name:direction:type=value" per
// entry (value as valueText with quotes, "-" for none), joined by "; ".
std::u16string parameterArrayText(uint32_t count, DbParameter* const* parameters,
                                  DbValue* const* values);

} // namespace zxfake

#endif
