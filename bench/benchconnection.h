// A benchmark's connection: a session of the engine with a connection open on an SQLite file,
// finding the driver in the program's folder (the session's default search path). With a
// record pool size the connection's driver instance reads through record pools. The connection
// is null when opening failed.
#ifndef ZX_BENCH_BENCHCONNECTION_H
#define ZX_BENCH_BENCHCONNECTION_H

#include "qesession.h"
#include "sessionproperties.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeconnection.h"
#include "iqeproperties.h"
#include "iqeproperty.h"
#include "iqerowset.h"
#include "iqerowsetcolumn.h"
#include "iqerowsetcolumns.h"
#include "nqlib/swcharstring.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zxbench {

// A connection of the session open on the SQLite file, or null when opening failed.
inline CComPtr<IQEConnection> OpenSqliteConnection(IQESession2* session, const std::string& file) {
    CComPtr<IQEConnection> connection;
    if (!session || FAILED(session->CreateConnection(&connection)))
        return nullptr;
    CComBSTR driver(u"zxdb_sqlite.dll");
    connection->put_DatabaseDLL(driver);
    CComPtr<IQEProperties> logon;
    CComPtr<IQEProperty> property;
    CComBSTR name(u"Data File");
    if (FAILED(connection->get_LogonProperties(&logon)) ||
        FAILED(session->CreateProperty(&property)) || FAILED(property->put_Name(name)) ||
        FAILED(property->put_Value(CComVariant(NQLib500::SWCharString::fromUtf8(file).view()))) ||
        FAILED(logon->Add(property)) || FAILED(connection->Open(QEOpenConnection_Default)))
        return nullptr;
    return connection;
}

// The rowset's columns, in the order of its Columns collection.
inline std::vector<CComPtr<IQERowsetColumn>> RowsetColumns(IQERowset* rowset) {
    std::vector<CComPtr<IQERowsetColumn>> list;
    CComPtr<IQERowsetColumns> columns;
    LONG count = 0;
    if (FAILED(rowset->get_Columns(&columns)) || FAILED(columns->get_Count(&count)))
        return list;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQERowsetColumn> column;
        if (SUCCEEDED(columns->get_Item(CComVariant(int32_t(i)), &column)))
            list.push_back(column);
    }
    return list;
}

class BenchConnection {
public:
    explicit BenchConnection(const std::string& file, int32_t recordPoolSize = 0) {
        if (FAILED(CQESession::CreateInstance(&session_)))
            return;
        if (recordPoolSize != 0)
            zxtest::setSessionProperty(session_, u"Record Pool Size",
                                       CComVariant(recordPoolSize));
        connection_ = OpenSqliteConnection(session_, file);
    }
    ~BenchConnection() {
        if (connection_)
            connection_->Close();
    }
    BenchConnection(const BenchConnection&) = delete;
    BenchConnection& operator=(const BenchConnection&) = delete;

    IQESession2* session() const { return session_; }
    IQEConnection* connection() const { return connection_; }

private:
    CComPtr<IQESession2> session_;
    CComPtr<IQEConnection> connection_;
};

} // namespace zxbench

#endif
