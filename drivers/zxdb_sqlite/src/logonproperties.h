// The logon properties the driver understands, with their defaults and descriptions as the
// logon dialog shows them, and the text of a property in a logon record. Values of properties
// are never logged or put into messages.
#ifndef ZXDB_SQLITE_LOGONPROPERTIES_H
#define ZXDB_SQLITE_LOGONPROPERTIES_H

#include "text16.h"

#include <optional>
#include <span>

namespace zxsqlite {

inline constexpr char16_t kDataFile[] = u"Data File";
inline constexpr char16_t kReadOnly[] = u"Read Only";
inline constexpr char16_t kCreate[] = u"Create";
inline constexpr char16_t kBusyTimeout[] = u"Busy Timeout";
inline constexpr char16_t kForeignKeys[] = u"Foreign Keys";
inline constexpr char16_t kCaseSensitive[] = u"Case Sensitive";
inline constexpr char16_t kThreadSafe[] = u"Thread Safe";

struct LogonPropertyDefinition {
    const char16_t* name;
    const char16_t* defaultValue;
    const char16_t* description;
    uint32_t attributes; // QEPropertyAttributeEnum
};

std::span<const LogonPropertyDefinition> logonPropertyDefinitions();

// The text of the property `name` of the logon record (the last of that name, found also in
// nested collections); null when the record has none or it holds no value. A Boolean reads as
// "Yes" or "No", a number as its decimal text; a value of any other type fails with
// DbErr_InvalidArgument.
std::optional<Text> logonPropertyText(const DbLogonInfo* logon, const char16_t* name);

} // namespace zxsqlite

#endif
