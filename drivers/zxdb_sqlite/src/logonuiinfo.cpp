/*
 * Walks the driver's property definitions, fills a temporary property for each and adds a copy of
 * it to a heap-allocated logon record. The caller owns the finished record and gives it back
 * through releaseLogonInfo, which the error path here uses as well.
 */
#include "logonuiinfo.h"

#include "heaprecords.h"
#include "logonproperties.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbvalue.h"
#include "zxdb_shared/zxdb_propcoll.h"

namespace zxsqlite {

namespace {

// The text a property shows: the logon's own when it can be read, else the default.
Text shownValue(const DbLogonInfo* logon, const LogonPropertyDefinition& definition) {
    // An exception while reading the logon is swallowed, so one unreadable property shows its
    // default and the rest of the dialog's list is still built.
    try {
        if (auto text = logonPropertyText(logon, definition.name))
            return *text;
    } catch (...) {
    }
    return definition.defaultValue;
}

} // namespace

DbLogonInfo* makeLogonUIInfo(const DbLogonInfo* logon) {
    DbLogonInfo* info = heapInitialized(InitDbLogonInfo);
    try {
        for (const LogonPropertyDefinition& definition : logonPropertyDefinitions()) {
            DbProperty property;
            InitDbProperty(&property);
            try {
                Text name(definition.name);
                Text description(definition.description);
                property.propertyName = name.data();
                property.localizedName = name.data();
                property.description = description.data();
                property.valueType = QEStringValue;
                property.attributes = definition.attributes;
                SetDbValueBuffer(property.value, QEStringValue,
                                 heapText(shownValue(logon, definition)), false);
                AddDbPropertyCopy(info->logonProperties, &property);
                // These pointers borrow the buffers of the local texts, which free themselves, so
                // they are cleared before FreeDbProperty gets the property; the value buffer is
                // left to it.
                property.propertyName = property.localizedName = property.description = nullptr;
            } catch (...) {
                property.propertyName = property.localizedName = property.description = nullptr;
                FreeDbProperty(&property);
                throw;
            }
            FreeDbProperty(&property);
        }
    } catch (...) {
        releaseLogonInfo(info);
        throw;
    }
    return info;
}

void releaseLogonInfo(DbLogonInfo* logon) noexcept {
    // The contents must go first, while the record that points to them still exists.
    FreeDbLogonInfo(logon);
    std::free(logon);
}

} // namespace zxsqlite
