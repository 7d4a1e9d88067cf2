// The table's alias: the rules a requested alias must pass (the registry's list of characters,
// else the driver's own check, else the built-in set), and the alias derived from a name.
#include "qetable.h"

#include "bstrtext.h"
#include "dberrorinfo.h"
#include "dbrecord.h"
#include "makedbtableinfo.h"
#include "qeconnection.h"
#include "tablealias.h"

#include "zxdb_shared/zxdb_dbapi.h"

#include <new>

using NQLib500::SWCharString;

namespace {

// "The alias requested '%1', contains a combination of characters which is not considered to
// be valid."
constexpr uint32_t kInvalidAliasMessage = 240;

} // namespace

DbResult CQETable::checkAliasWithDriver(const SWCharString& requested, SWCharString& driverAlias) {
    driverAlias.clear();
    DbDll* driver = connection ? connection->getDbDll() : nullptr;
    if (!driver)
        return DbErr_Unexpected;
    try {
        DbRecordPtr<DbTableInfo> record = CopyDbRecord<DbTableInfo>(nullptr);
        if (!record || FAILED(MakeDbTableInfo(this, record.get())))
            return DbErr_Unexpected;
        SetDbTableInfoAlias(record.get(), requested.c_str());
        DbErrorInfo* chain = nullptr;
        const DbResult result = driver->checkValidAlias(connection->getDllServerHandle(),
                                                        record.get(), driverAlias, &chain);
        ReleaseDbErrorInfo(chain);
        return result;
    } catch (const std::bad_alloc&) {
        return DbErr_Unexpected;
    }
}

SWCharString CQETable::getValidAlias(const SWCharString& proposed) {
    if (proposed.isEmpty())
        return proposed;
    SWCharString driverAlias;
    if (checkAliasWithDriver(proposed, driverAlias) != DbErr_NoError)
        return MakeValidAlias(proposed.view());
    return driverAlias.isEmpty() ? proposed : driverAlias;
}

HRESULT CQETable::put_Alias(BSTR newAlias) {
    try {
        const SWCharString requested(BstrView(newAlias));
        bool valid = false;
        if (!requested.isEmpty() &&
            FAILED(CheckAliasAgainstRegistryList(requested.view(), valid))) {
            // No list in the registry: the driver decides, else the built-in set.
            SWCharString driverAlias;
            if (checkAliasWithDriver(requested, driverAlias) != DbErr_NoError)
                valid = IsValidAliasBuiltIn(requested.view());
            else
                valid = driverAlias.isEmpty() || driverAlias == requested;
        }
        if (!valid)
            return raise(E_INVALIDARG, kInvalidAliasMessage, requested);
        alias = requested;
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}
