// Text forms of logon properties: for the call log, with password values hidden, and for
// DbMatchLogonInfo's comparison, which also compares passwords but is never logged.
#ifndef ZXDB_FAKE_LOGONTEXT_H
#define ZXDB_FAKE_LOGONTEXT_H

#include "zxdb_shared/zxdb_driver.h"

#include <string>

namespace zxfake {

// "Name=Value;Name2=Value2"; a property with the password attribute (8), or named "Password",
// "PWD" or "Session Password", shows "*" instead of its value.
std::u16string logonText(const DbLogonInfo* logon);
std::u16string propertiesText(const DbPropertyCollection* properties);
// Two logons match when these texts are equal: names without regard to case, values as given.
std::u16string logonIdentity(const DbLogonInfo* logon);

} // namespace zxfake

#endif
