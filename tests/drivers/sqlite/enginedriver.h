// Test support for zxdb_sqlite.so reached through the engine's driver layer: a session whose
// "DLL Search Path" names the folder of the driver modules makes the driver instance, logons
// and rowsets go through its wrappers, and the engine's copies of the driver's error chains
// become outcomes. The engine library is attached for the life of each test.
#ifndef ZXDB_TESTS_ENGINEDRIVER_H
#define ZXDB_TESTS_ENGINEDRIVER_H

#include "handsql.h"
#include "sqlitedriver.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "dbdll.h"
#include "dbrefptr.h"
#include "enginemodule.h"
#include "qesession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sqlitetest {

// The name the engine is given for the driver, as saved sessions name it.
inline constexpr char16_t kSqliteDriverName[] = u"zxdb_sqlite.dll";

// The folder the build puts the driver modules in.
NQLib500::SWCharString driverModuleFolder();

// Takes over a chain of the engine's (a copy of the driver's) and releases it.
Outcome engineOutcome(DbResult code, DbErrorInfo*& chain);
template <class Call>
Outcome engineOutcomeOfCall(Call&& call) {
    DbErrorInfo* chain = nullptr;
    const DbResult code = call(&chain);
    return engineOutcome(code, chain);
}

// A session with its driver settings; it makes the driver instances of the connections.
class EngineSession {
public:
    explicit EngineSession(const NQLib500::SWCharString& searchPath = driverModuleFolder(),
                           int32_t recordPoolSize = 0);
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    DbRefPtr<DbDll> newInstance(const NQLib500::SWCharString& driverName = kSqliteDriverName);

private:
    CComPtr<IQESession2> session_;
};

// A connection logged on through DbDll::logonServer and logged off through the wrapper at the
// end.
class EngineConnection {
public:
    // Logs on to the sample database, read-only.
    explicit EngineConnection(EngineSession& session);
    EngineConnection(EngineSession& session, const Logon& logon);
    ~EngineConnection();
    EngineConnection(const EngineConnection&) = delete;
    EngineConnection& operator=(const EngineConnection&) = delete;

    DbDll& dll() const { return *dll_; }
    DbConnectionHandle handle() const { return handle_; }
    const Outcome& logonOutcome() const { return outcome_; }
    bool ok() const { return handle_ != nullptr; }

private:
    DbRefPtr<DbDll> dll_;
    DbConnectionHandle handle_ = nullptr;
    Outcome outcome_;
};

// A rowset executed through the wrappers and closed at the end. A definition is first turned
// into its command by DbBuildCommand, whose text goes with it to the execution, as the engine's
// rowsets do.
class EngineRowset {
public:
    EngineRowset(const EngineConnection& connection, uint32_t queryType,
                 const DbQueryDefinition* definition, const DbQueryOptions* options,
                 const char16_t* commandText = nullptr);
    // On a connection the engine logged on (CQEConnection's driver instance and handle).
    EngineRowset(DbDll& dll, DbConnectionHandle connection, uint32_t queryType,
                 const DbQueryDefinition* definition, const DbQueryOptions* options,
                 const char16_t* commandText = nullptr);
    ~EngineRowset();
    EngineRowset(const EngineRowset&) = delete;
    EngineRowset& operator=(const EngineRowset&) = delete;

    DbDll& dll() const { return dll_; }
    DbRowsetHandle handle() const { return handle_; }
    const Outcome& outcome() const { return outcome_; }
    bool ok() const { return handle_ != nullptr; }

    Outcome read(uint32_t direction) const;
    Outcome cancel() const;
    DbFieldBinding bind(uint32_t ordinal) const;
    std::string value(DbFieldBinding column, uint32_t valueType) const;
    // A value as its comparable text and as the engine's VARIANT (empty for a blob or a null).
    struct Cell {
        std::string text;
        CComVariant value;
    };
    Cell cell(DbFieldBinding column, uint32_t valueType) const;
    // Every record from the first on, each column read with its type.
    Rows rows(const std::vector<uint32_t>& valueTypes) const;

private:
    DbDll& dll_;
    DbRowsetHandle handle_ = nullptr;
    Outcome outcome_;
};

// Attaches the engine library for the test; the keep-alive driver instances go when it ends.
class EngineDriverTest : public ::testing::Test {
protected:
    EngineDriverTest();
    ~EngineDriverTest() override;

    zxtest::EngineModule module_;
};

} // namespace sqlitetest

#endif
