/*
 * Runs the driver through the engine's wrappers and turns the result of a call into an Outcome
 * that a test can compare. A session is given the driver folder, hands out a driver instance, that
 * instance logs on, and rowsets are executed, read and closed on the handle it returns. A rowset
 * keeps a plain reference to the DbDll and a copy of the handle, so it has to be destroyed before
 * its connection. Problems are recorded as test failures and not thrown, so a caller checks ok()
 * before using a handle.
 */
#include "enginedriver.h"

#include "dbdllinstancemap.h"
#include "dberrorinfo.h"
#include "qevalueconversion.h"
#include "sessionproperties.h"

#include "win/globalmem.h"

using NQLib500::SWCharString;

namespace sqlitetest {

SWCharString driverModuleFolder() {
    // Cuts at the last slash, so "/build/drivers/x.so" gives "/build/drivers"; a path without a
    // slash stays whole, because rfind then returns npos.
    const std::string module = ZXSQLITE_MODULE;
    return SWCharString::fromUtf8(module.substr(0, module.rfind('/')));
}

Outcome engineOutcome(DbResult code, DbErrorInfo*& chain) {
    Outcome outcome;
    outcome.code = code;
    // Only the first link supplies the message and native error; later links are just counted, so
    // a chain of three gives links 3. A null message becomes an empty text.
    if (chain) {
        outcome.message = chain->message ? chain->message : u"";
        outcome.nativeError = chain->nativeError;
        for (const DbErrorInfo* link = chain; link; link = link->next)
            ++outcome.links;
    }
    // Comes last because the message is read out of the chain above; it is reached for a null
    // chain too.
    ReleaseDbErrorInfo(chain);
    return outcome;
}

EngineSession::EngineSession(const SWCharString& searchPath, int32_t recordPoolSize) {
    // If creation fails, session_ stays null and the constructor stops; newInstance then returns
    // an empty pointer, which EngineConnection reports.
    EXPECT_EQ(S_OK, CQESession::CreateInstance(&session_));
    if (!session_)
        return;
    // Both properties are set in the constructor, so they are in place before newInstance can make
    // its first instance.
    EXPECT_EQ(S_OK, zxtest::setSessionProperty(session_, u"DLL Search Path",
                                               CComVariant(searchPath.view())));
    EXPECT_EQ(S_OK, zxtest::setSessionProperty(session_, u"Record Pool Size",
                                               CComVariant(recordPoolSize)));
}

EngineSession::~EngineSession() = default;

DbRefPtr<DbDll> EngineSession::newInstance(const SWCharString& driverName) {
    if (!session_)
        return {};
    // The cast to the concrete class relies on session_ having been made by
    // CQESession::CreateInstance.
    return DbRefPtr<DbDll>(static_cast<CQESession*>(session_.p)->createDbDll(driverName));
}

EngineConnection::EngineConnection(EngineSession& session)
    : EngineConnection(session, Logon(samplePath())) {}

EngineConnection::EngineConnection(EngineSession& session, const Logon& logon)
    : dll_(session.newInstance()) {
    // Without an instance, handle_ stays null and ok() is false; dll() must not be called then, as
    // it dereferences the empty pointer.
    if (!dll_) {
        ADD_FAILURE() << "no driver instance";
        return;
    }
    DbRecordPtr<DbLogonInfo> updated;
    outcome_ = engineOutcomeOfCall([&](DbErrorInfo** chain) {
        return dll_->logonServer(logon.info(), updated, nullptr, u"", &handle_, chain);
    });
    EXPECT_EQ(nullptr, updated.get()) << "the driver never replaces the logon properties";
    if (outcome_.code != DbErr_NoError) {
        EXPECT_EQ(nullptr, handle_) << "a failed logon leaves no handle";
        // Cleared even if the driver wrote something, so that ok() is false and the destructor
        // does not log off a connection that never existed.
        handle_ = nullptr;
    }
}

EngineConnection::~EngineConnection() {
    // dll_ is a member and outlives this body, so the instance is still there for the logoff. A
    // failed logoff can only be recorded here, since a destructor returns nothing.
    if (handle_) {
        Outcome outcome = engineOutcomeOfCall(
            [&](DbErrorInfo** chain) { return dll_->logoffServer(handle_, chain); });
        EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
    }
}

EngineRowset::EngineRowset(const EngineConnection& connection, uint32_t queryType,
                           const DbQueryDefinition* definition, const DbQueryOptions* options,
                           const char16_t* commandText)
    : EngineRowset(connection.dll(), connection.handle(), queryType, definition, options,
                   commandText) {}

EngineRowset::EngineRowset(DbDll& dll, DbConnectionHandle connection, uint32_t queryType,
                           const DbQueryDefinition* definition, const DbQueryOptions* options,
                           const char16_t* commandText)
    : dll_(dll) {
    SWCharString command(commandText ? commandText : u"");
    // For these two types the definition becomes command text first, and the execution below
    // receives the same `command`. If building fails, outcome_ keeps that error and nothing is
    // executed. Other types run the caller's text, with null taken as an empty string.
    if (queryType == QueryType_Tables || queryType == QueryType_SingleTable) {
        outcome_ = engineOutcomeOfCall([&](DbErrorInfo** chain) {
            return dll_.buildCommand(connection, definition, options, false, command, chain);
        });
        if (outcome_.code != DbErr_NoError)
            return;
    }
    outcome_ = engineOutcomeOfCall([&](DbErrorInfo** chain) {
        return dll_.executeQuery(connection, queryType, definition, options, command, 0, 0, nullptr,
                                 &handle_, nullptr, chain);
    });
    if (outcome_.code != DbErr_NoError) {
        EXPECT_EQ(nullptr, handle_) << "a failed execution leaves no handle";
        handle_ = nullptr;
    }
}

EngineRowset::~EngineRowset() {
    if (handle_) {
        Outcome outcome = engineOutcomeOfCall(
            [&](DbErrorInfo** chain) { return dll_.closeRowset(handle_, chain); });
        EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
    }
}

// End of data comes back as an ordinary code in the outcome, not as a test failure; rows() ends
// its loop on it.
Outcome EngineRowset::read(uint32_t direction) const {
    DbReadOptions options;
    InitDbReadOptions(&options);
    options.readFlag = 1;
    return engineOutcomeOfCall([&](DbErrorInfo** chain) {
        return dll_.readRecord(handle_, direction, nullptr, &options, chain);
    });
}

Outcome EngineRowset::cancel() const {
    return engineOutcomeOfCall(
        [&](DbErrorInfo** chain) { return dll_.cancelQuery(handle_, 0, chain); });
}

// Ordinals count from 1. The caller owns the returned binding and gives it back with
// freeFieldBinding, as rows() does.
DbFieldBinding EngineRowset::bind(uint32_t ordinal) const {
    DbClientBinding binding;
    binding.bindingKind = DbBinding_ByOrdinal;
    binding.ordinal = ordinal;
    DbFieldBinding handle = nullptr;
    Outcome outcome = engineOutcomeOfCall([&](DbErrorInfo** chain) {
        return dll_.bindToField(handle_, &binding, nullptr, &handle, chain);
    });
    EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
    return handle;
}

std::string EngineRowset::value(DbFieldBinding column, uint32_t valueType) const {
    return cell(column, valueType).text;
}

EngineRowset::Cell EngineRowset::cell(DbFieldBinding column, uint32_t valueType) const {
    alignas(8) unsigned char block[1024] = {};
    // The call receives the address of this pointer and may redirect it, so afterwards it holds
    // `block`, memory of the driver, or a blob handle. The alignment lets 8-byte values be read in
    // place.
    void* buffer = block;
    bool isNull = true;
    uint32_t returnedType = QEUnknownValue;
    uint32_t flags = 0;
    Outcome outcome = engineOutcomeOfCall([&](DbErrorInfo** chain) {
        return dll_.readFieldValue(handle_, column, valueType, 0, &buffer, sizeof block, &isNull,
                                   &returnedType, &flags, chain);
    });
    Cell cell;
    if (outcome.code != DbErr_NoError) {
        ADD_FAILURE() << "reading a value failed: " << u8(outcome.message);
        cell.text = "<failed>";
        return cell;
    }
    // Tested before the buffer is looked at; cell.value stays empty.
    if (isNull) {
        cell.text = "NULL";
        return cell;
    }
    // The text is made before either branch below releases the buffer, and from the type the
    // driver returned, which need not be the one requested.
    cell.text = valueText(buffer, returnedType);
    // For a blob the pointer is itself a global-memory handle, so it goes to freeBlob and not to
    // freeFieldValue.
    if (returnedType == QEBlobValue) {
        HGLOBAL blob = buffer;
        EXPECT_EQ(DbErr_NoError, dll_.freeBlob(&blob));
        return cell;
    }
    DbValue value;
    InitDbValueWithBuffer(&value, returnedType, buffer, true);
    EXPECT_EQ(S_OK, ConvertDbValueToQEValue(&value, cell.value, nullptr));
    FreeDbValue(&value);
    // `block` lives on the stack and must never be freed; other memory is given back unless the
    // driver's flags forbid it.
    if (buffer != block && !(flags & DbValue_DoNotFreeBuffer)) {
        EXPECT_EQ(DbErr_NoError, dll_.freeFieldValue(buffer));
    }
    return cell;
}

Rows EngineRowset::rows(const std::vector<uint32_t>& valueTypes) const {
    std::vector<DbFieldBinding> bindings;
    for (size_t i = 0; i < valueTypes.size(); ++i)
        bindings.push_back(bind(uint32_t(i + 1)));
    Rows rows;
    // Starts with DbRead_First and goes on with DbRead_Next. A failed read ends the loop as well,
    // and the rows gathered so far are returned.
    for (uint32_t direction = DbRead_First;; direction = DbRead_Next) {
        Outcome outcome = read(direction);
        if (outcome.code == DbErr_EndOfData)
            break;
        if (outcome.code != DbErr_NoError) {
            ADD_FAILURE() << "reading a record failed: " << u8(outcome.message);
            break;
        }
        std::vector<std::string> row;
        for (size_t i = 0; i < valueTypes.size(); ++i)
            row.push_back(value(bindings[i], valueTypes[i]));
        rows.push_back(std::move(row));
    }
    // Both ways out of the loop pass here, so the bindings are freed while the rowset is still
    // open.
    for (DbFieldBinding binding : bindings) {
        EXPECT_EQ(DbErr_NoError, dll_.freeFieldBinding(binding));
    }
    return rows;
}

EngineDriverTest::EngineDriverTest() {
    EXPECT_TRUE(module_.attached());
}

EngineDriverTest::~EngineDriverTest() {
    // This body runs before module_ is destroyed, so the kept instances go while the engine
    // library is still attached.
    DeleteKeepAliveDbDlls();
}

} // namespace sqlitetest
