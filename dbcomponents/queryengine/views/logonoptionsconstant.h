// The client identifier that the report-server session manager puts into the report server's
// logon options and gives its interactive logon: the machine-wide setting "LogonOptionsConstant"
// under the database options key, read afresh by each logon, or the built-in value when it is
// absent or empty. It is never logged.
#ifndef ZXQE_VIEWS_LOGONOPTIONSCONSTANT_H
#define ZXQE_VIEWS_LOGONOPTIONSCONSTANT_H

#include "nqlib/swcharstring.h"

inline constexpr char16_t kLogonOptionsConstantValue[] = u"LogonOptionsConstant";
// 23 characters: letters, digits and one underscore.
inline constexpr char16_t kDefaultLogonOptionsConstant[] = u"ZxqeReportClient_2026v1";

NQLib500::SWCharString LogonOptionsConstant();

#endif
