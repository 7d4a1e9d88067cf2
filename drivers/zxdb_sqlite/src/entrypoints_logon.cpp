// Entry points of logging on and off, the logon dialog, matching logons and probing data
// files.
#include "connection.h"
#include "datafile.h"
#include "entrypointguard.h"
#include "entrypoints.h"
#include "heaprecords.h"
#include "logonuiinfo.h"

using namespace zxsqlite;

// Has no error chain to fill, so a missing output is reported by the result code alone.
DbResult DbCanMakeThreadSafeConnection(const DbLogonInfo* logon, const DbChar*, const DbChar*,
                                       uint16_t* outThreadSafe) {
    if (!outThreadSafe)
        return DbErr_InvalidArgument;
    *outThreadSafe = LogonSettings::threadSafeOf(logon) ? 1 : 0;
    return DbErr_NoError;
}

DbResult DbLogonServer2(const DbLogonInfo* logon, DbLogonInfo** outUpdatedLogon,
                        const DbLogonOptions*, const DbChar* currentDirectory, uint32_t, uint32_t,
                        DbConnectionHandle* ioConnection, DbErrorInfo** err) {
    // Cleared before the guard, so the caller finds null whether the logon succeeds or fails; this
    // function gives back no updated logon.
    if (outUpdatedLogon)
        *outUpdatedLogon = nullptr;
    return guardedCall(err, [&] {
        if (!ioConnection)
            fail(DbErr_InvalidArgument, u"No place for the connection handle was given.");
        // ioConnection has to come in as null. Overwriting a live handle would lose the caller's
        // hold on that connection.
        if (*ioConnection)
            fail(DbErr_InvalidArgument, u"The connection is logged on already.");
        // The settings are read before anything is opened, and the handle is written after open
        // has returned, so a failure leaves null in ioConnection.
        LogonSettings settings = LogonSettings::fromLogon(logon, currentDirectory);
        *ioConnection = Connection::open(settings)->handle();
        return DbErr_NoError;
    });
}

DbResult DbLogoffServer(DbConnectionHandle connection, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        // Open rowsets keep the connection until they close.
        Connection::fromHandle(connection).release();
        return DbErr_NoError;
    });
}

// Needs no connection, so the properties can be asked for before logging on. The result is
// released with DbFreeLogonInfo.
DbResult DbFetchLogonUIInfo2(DbConnectionHandle, const DbLogonInfo* logon, const DbChar*, uint32_t,
                             uint32_t, DbLogonInfo** outLogon, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        if (!outLogon)
            fail(DbErr_InvalidArgument, u"No place for the logon properties was given.");
        *outLogon = nullptr;
        *outLogon = makeLogonUIInfo(logon);
        return DbErr_NoError;
    });
}

// Each logon is read with its own directory. Two logons match when their canonical paths are equal
// and they agree on read-only and case-sensitive use; a logon in memory does not match even
// itself.
DbResult DbMatchLogonInfo(const DbLogonInfo* first, const DbLogonInfo* second,
                          const DbChar* firstDirectory, const DbChar* secondDirectory,
                          const DbChar*, const DbMatchLogonOptions*, uint16_t* outMatch) {
    if (!outMatch)
        return DbErr_InvalidArgument;
    *outMatch = 0;
    // This entry point has no guardedCall, so the catch below keeps exceptions inside the module.
    // outMatch is 0 by then, and the result is still DbErr_NoError.
    try {
        LogonSettings a = LogonSettings::fromLogon(first, firstDirectory);
        LogonSettings b = LogonSettings::fromLogon(second, secondDirectory);
        // Each database in memory is a database of its own.
        bool same = !a.inMemory && !b.inMemory && a.canonicalPath() == b.canonicalPath() &&
                    a.readOnly == b.readOnly && a.caseSensitive == b.caseSensitive;
        *outMatch = same ? 1 : 0;
    } catch (...) {
        // Logons the driver cannot read match nothing.
    }
    return DbErr_NoError;
}

DbResult DbFetchServerName(DbConnectionHandle connection, DbChar** outText, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        if (!outText)
            fail(DbErr_InvalidArgument, u"No place for the server name was given.");
        *outText = nullptr;
        *outText = heapText(Connection::fromHandle(connection).serverName());
        return DbErr_NoError;
    });
}

// Works without a connection, from the path and the directory alone; a throw leaves outScore as it
// was.
DbResult DbCanOpenDataFile(const DbChar* path, const DbChar* currentDirectory, const DbChar*,
                           uint32_t* outScore, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        if (!outScore)
            fail(DbErr_InvalidArgument, u"No place for the score was given.");
        *outScore = dataFileScore(viewOf(path), currentDirectory);
        return DbErr_NoError;
    });
}
