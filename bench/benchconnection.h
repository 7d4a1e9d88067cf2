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
#include "nqlib/swcharstring.h"

#include <cstdint>
#include <string>

namespace zxbench {

class BenchConnection {
public:
    explicit BenchConnection(const std::string& file, int32_t recordPoolSize = 0) {
        if (FAILED(CQESession::CreateInstance(&session_)))
            return;
        if (recordPoolSize != 0)
            zxtest::setSessionProperty(session_, u"Record Pool Size",
                                       CComVariant(recordPoolSize));
        CComPtr<IQEConnection> connection;
        if (FAILED(session_->CreateConnection(&connection)))
            return;
        CComBSTR driver(u"zxdb_sqlite.dll");
        connection->put_DatabaseDLL(driver);
        CComPtr<IQEProperties> logon;
        CComPtr<IQEProperty> property;
        CComBSTR name(u"Data File");
        if (FAILED(connection->get_LogonProperties(&logon)) ||
            FAILED(session_->CreateProperty(&property)) || FAILED(property->put_Name(name)) ||
            FAILED(property->put_Value(CComVariant(NQLib500::SWCharString::fromUtf8(file).view()))) ||
            FAILED(logon->Add(property)) || FAILED(connection->Open(QEOpenConnection_Default)))
            return;
        connection_ = connection;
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
