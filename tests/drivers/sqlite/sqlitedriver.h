// Test support for zxdb_sqlite.so: the module, loaded once and never unloaded (as the engine
// never unloads a driver), with its entry points resolved by name; logon records; connections
// and rowsets that close themselves; the outcome of a call with its error chain (handed back
// through DbFreeErrorInfo); and the rows of a rowset as comparable texts.
#ifndef ZXDB_TESTS_SQLITEDRIVER_H
#define ZXDB_TESTS_SQLITEDRIVER_H

#include "zxdb_shared/zxdb_support.h"

#include <string>
#include <utility>
#include <vector>

namespace sqlitetest {

#define ZXSQLITE_TEST_SLOT(number, name, ret, params) Pfn##name name = nullptr;
struct EntryPoints {
    ZXDB_ENTRY_POINTS(ZXSQLITE_TEST_SLOT)
};
#undef ZXSQLITE_TEST_SLOT

const EntryPoints& driver();
std::string samplePath();
std::u16string u16(const std::string& text);
std::string u8(const std::u16string& text);

// What a call gave: its result and the first link of its error chain.
struct Outcome {
    DbResult code = 0;
    std::u16string message;
    uint32_t nativeError = 0;
    size_t links = 0;
};
// Takes the chain over (copying it) and hands it back to the driver.
Outcome outcomeOf(DbResult code, DbErrorInfo* chain);
// Runs call(DbErrorInfo**) and takes its chain over.
template <class Call>
Outcome outcomeOfCall(Call&& call) {
    DbErrorInfo* chain = nullptr;
    DbResult code = call(&chain);
    return outcomeOf(code, chain);
}

// A logon record with string properties; the record and its properties are the test's.
class Logon {
public:
    Logon();
    explicit Logon(const std::string& dataFile);
    ~Logon();
    Logon(const Logon&) = delete;
    Logon& operator=(const Logon&) = delete;

    Logon& set(const std::u16string& name, const std::u16string& value);
    const DbLogonInfo* info() const { return &info_; }

private:
    DbLogonInfo info_;
};

// A connection logged on through DbLogonServer2 and logged off at the end.
class Connection {
public:
    // Logs on to the sample database, read-only.
    Connection();
    explicit Connection(const Logon& logon, const char16_t* currentDirectory = u"");
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    DbConnectionHandle handle() const { return handle_; }
    const Outcome& logonOutcome() const { return outcome_; }
    bool ok() const { return handle_ != nullptr; }
    // Leaves the logoff to the test.
    DbConnectionHandle release() { return std::exchange(handle_, nullptr); }

private:
    DbConnectionHandle handle_ = nullptr;
    Outcome outcome_;
};

// A rowset executed through DbExecuteQueryEx and closed at the end.
class Rowset {
public:
    Rowset(const Connection& connection, uint32_t queryType, const DbQueryDefinition* definition,
           const DbQueryOptions* options, const char16_t* commandText);
    ~Rowset();
    Rowset(const Rowset&) = delete;
    Rowset& operator=(const Rowset&) = delete;

    DbRowsetHandle handle() const { return handle_; }
    const Outcome& outcome() const { return outcome_; }
    bool ok() const { return handle_ != nullptr; }

    Outcome read(uint32_t direction, DbBookmark bookmark = nullptr) const;
    // A binding by ordinal from 1.
    DbFieldBinding bind(uint32_t ordinal) const;
    // The value as comparable text (text of a value below), or the failure's outcome.
    std::string value(DbFieldBinding column, uint32_t valueType, Outcome* failure = nullptr) const;
    // Every record from the first on, each column read with its type.
    std::vector<std::vector<std::string>> rows(const std::vector<uint32_t>& valueTypes) const;

private:
    DbRowsetHandle handle_ = nullptr;
    Outcome outcome_;
};

// A command-text rowset.
inline Rowset commandRowset(const Connection& connection, const char16_t* text,
                            const DbQueryDefinition* definition = nullptr,
                            const DbQueryOptions* options = nullptr) {
    return Rowset(connection, QueryType_CommandText, definition, options, text);
}

// Comparable texts of values: "NULL"; integers in decimal, other numbers with up to 9
// significant digits; Booleans 0 or 1;
// dates "YYYY-MM-DD", times "HH:MM:SS", date-times "YYYY-MM-DD HH:MM:SS" (seconds truncated);
// text as UTF-8; bytes in hexadecimal.
std::string numberText(double value);
// The text of a value the driver wrote: in the buffer of its type, or a blob's global-memory
// handle.
std::string valueText(const void* buffer, uint32_t valueType);
// A case's name as a test name: letters and digits, '_' for everything else.
std::string testName(const char* caseName);
std::string hexText(const void* data, size_t size);

} // namespace sqlitetest

#endif
