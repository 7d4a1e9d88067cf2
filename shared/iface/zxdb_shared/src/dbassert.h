// Assertion reports of the driver-support library: the source name and the expression text as
// the report gives them, the line of this source. A report never changes the flow.
#ifndef ZXDB_SHARED_SRC_DBASSERT_H
#define ZXDB_SHARED_SRC_DBASSERT_H

#include <cstdint>

namespace zxdb {

void reportAssertion(const char* sourceFile, int32_t line, const char* expression);

// True when the condition holds; otherwise reports `text` and gives false.
inline bool check(bool condition, const char* sourceFile, int32_t line, const char* text) {
    if (!condition)
        reportAssertion(sourceFile, line, text);
    return condition;
}

} // namespace zxdb

#define ZXDB_CHECK(condition, text, source) ::zxdb::check((condition), (source), __LINE__, (text))
#define ZXDB_REPORT(text, source) ::zxdb::reportAssertion((source), __LINE__, (text))

#endif
