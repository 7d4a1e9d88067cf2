// The connection's driver: chosen by name, from the logon properties or by asking the installed
// drivers whether they can open a data file or attach to a rowset; and the driver's name and
// database type read back.
#include "qeconnection.h"

#include "bstrtext.h"
#include "dberrorinfo.h"
#include "drivername.h"
#include "olderdrivermodules.h"
#include "qeassert.h"
#include "qeconnectionerrors.h"
#include "qeproperties.h"
#include "qesession.h"

#include "atl/combstr.h"
#include "zxdb_shared/zxdb_capabilities.h"

#include <new>
#include <vector>

using NQLib500::SWCharString;

namespace {

constexpr std::u16string_view kPrefix = u"zxdb_";
constexpr std::u16string_view kSuffix = u".dll";
constexpr std::u16string_view kModuleSuffix = u".so";

// The module name of a name as a client gives it: the file name (after the last "/" or "\"),
// lower-cased, with the prefix and the suffix; a module's own ".so" counts as the suffix. An
// empty name stays empty.
SWCharString normalizedDriverName(std::u16string_view given) {
    SWCharString name(given);
    const size_t separator = name.findLastOf(u"/\\");
    if (separator != SWCharString::npos)
        name = name.substring(separator + 1);
    name.toLower();
    if (name.isEmpty())
        return name;
    if (!name.startsWith(kPrefix))
        name = SWCharString(kPrefix) + name.view();
    if (name.endsWith(kModuleSuffix))
        name = name.left(name.length() - kModuleSuffix.size());
    if (!name.endsWith(kSuffix))
        name += kSuffix;
    return name;
}

// The given name as a message shows it: a NUL becomes the replacement character.
SWCharString shownName(std::u16string_view given) {
    SWCharString shown(given);
    shown.replace(u'\0', u'\uFFFD');
    return shown;
}

} // namespace

HRESULT CQEConnection::put_DatabaseDLL(BSTR databaseDLL) {
    if (state != QEConnectionClosed)
        return raise(kQEConnectionReadOnly, kQEReadOnlyMessage);
    const std::u16string_view given = BstrView(databaseDLL);
    try {
        // A NUL would cut the name short on its way to the loader.
        if (given.find(u'\0') != std::u16string_view::npos)
            return raise(kQEConnectionNoDriver, kQENotLoadedMessage, shownName(given));
        SWCharString name = normalizedDriverName(given);
        if (!name.isEmpty() && dbDll && DriverNameKey(dbDll->getDllName()) == DriverNameKey(name))
            return S_OK;
        SWCharString successor;
        RenameOlderDriverModule(name, successor);
        if (!successor.isEmpty())
            name = std::move(successor);

        // The capabilities and the type belong to the driver that goes.
        databaseType.clear();
        dbDll.reset();
        if (CQEProperties* capabilities = std::exchange(capabilityProperties, nullptr))
            static_cast<IQEProperties*>(capabilities)->Release();
        if (!name.isEmpty()) {
            DbDll* made = qeSession ? qeSession->createDbDll(name) : nullptr;
            if (!made)
                return raise(E_OUTOFMEMORY);
            dbDll.reset(made);
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

HRESULT CQEConnection::getDatabaseDLL(BSTR* pDatabaseDLL) {
    if (!pDatabaseDLL)
        return raise(E_POINTER);
    *pDatabaseDLL = nullptr;
    if (!dbDll)
        ensureDatabaseDll();
    if (!dbDll)
        return S_OK;
    return CopyToBstr(dbDll->getDllName(), pDatabaseDLL);
}

HRESULT CQEConnection::get_DatabaseDLL(BSTR* pDatabaseDLL) {
    return getDatabaseDLL(pDatabaseDLL);
}

HRESULT CQEConnection::getDatabaseType(SWCharString& type) {
    if (!dbDll)
        return raise(kQEConnectionNoDriver, kQENoDriverMessage);
    DbErrorInfo* chain = nullptr;
    const DbResult result = dbDll->fetchDatabaseType(type, &chain);
    if (result != DbErr_NoError)
        return raiseDriverError(result, chain);
    ReleaseDbErrorInfo(chain);
    return S_OK;
}

HRESULT CQEConnection::get_DatabaseType(BSTR* pDatabaseType) {
    if (!pDatabaseType)
        return raise(E_POINTER);
    *pDatabaseType = nullptr;
    if (databaseType.isEmpty()) {
        // The failure stays raised; the type reads empty.
        SWCharString type;
        if (SUCCEEDED(getDatabaseType(type)))
            databaseType = std::move(type);
        else
            QE_ASSERT(false);
    }
    return CopyToBstr(databaseType, pDatabaseType);
}

HRESULT CQEConnection::ensureDatabaseDll() {
    if (dbDll)
        return S_OK;
    if (!logonProperties)
        return raise(E_FAIL);
    const SWCharString moduleName = logonProperties->getStringProperty(kQEDatabaseDllProperty);
    if (!moduleName.isEmpty()) {
        CComBSTR name(moduleName.view());
        return put_DatabaseDLL(name);
    }
    const SWCharString dataFile = logonProperties->getStringProperty(kQEDataFileProperty);
    if (!dataFile.isEmpty()) {
        const HRESULT hr = findDriverForDataFile(dataFile);
        if (FAILED(hr))
            return hr;
        if (dbDll)
            return S_OK;
    }
    return raise(E_FAIL);
}

HRESULT CQEConnection::chooseInstalledDriver(uint32_t capability, const DriverScore& score) {
    if (!qeSession)
        return raise(E_UNEXPECTED);
    DbRefPtr<DbDll> best;
    try {
        std::vector<SWCharString> names;
        const HRESULT hr = qeSession->getDatabaseDllList(names, true);
        if (FAILED(hr))
            return raise(hr);
        uint32_t bestScore = 0;
        for (const SWCharString& name : names) {
            if (name.isEmpty()) {
                QE_ASSERT(false);
                continue;
            }
            DbRefPtr<DbDll> candidate(qeSession->createDbDll(name));
            if (!candidate)
                return raise(E_OUTOFMEMORY);
            DbErrorInfo* chain = nullptr;
            uint32_t able = 0;
            const DbResult asked = candidate->getInfo(nullptr, capability, &able, &chain);
            ReleaseDbErrorInfo(chain);
            if (asked != DbErr_NoError || able == 0)
                continue;
            uint32_t candidateScore = 0;
            const DbResult scored = score(*candidate, &candidateScore, &chain);
            ReleaseDbErrorInfo(chain);
            // A tie keeps the earlier module; 0 never wins.
            if (scored == DbErr_NoError && candidateScore > bestScore) {
                best = std::move(candidate);
                bestScore = candidateScore;
            }
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    dbDll = std::move(best);
    return S_OK;
}

HRESULT CQEConnection::findDriverForDataFile(const SWCharString& dataFile) {
    if (dataFile.isEmpty())
        return raise(E_INVALIDARG);
    QE_ASSERT(!dbDll);
    return chooseInstalledDriver(
        DbInfo_CanOpenDataFiles, [&](DbDll& candidate, uint32_t* score, DbErrorInfo** chain) {
            return candidate.canOpenDataFile(dataFile, currentDirectory, score, chain);
        });
}

HRESULT CQEConnection::findDriverForRowset(const VARIANT& rowsetInfo) {
    return chooseInstalledDriver(DbInfo_CanAttachToRowsets,
                                 [&](DbDll& candidate, uint32_t* score, DbErrorInfo** chain) {
                                     return candidate.canAttachToRowset(&rowsetInfo, score, chain);
                                 });
}
