// Copies of a property collection, and its driver form (a DbPropertyCollection) both ways.
#include "qeproperties.h"

#include "qeerrorraise.h"
#include "qeproperty.h"
#include "qepropertyitems.h"

#include "zxdb_shared/zxdb_propcoll.h"

#include <new>

namespace {

constexpr const char* kSourceFile = "QEProperties.cpp";

} // namespace

// Fills the caller's collection or one made here. If a property fails, a collection made here is
// released and *ppTarget stays null; a collection of the caller's keeps the copies appended before
// the failure.
HRESULT CQEProperties::copy(CQESession* session, CQEProperties** ppTarget) {
    if (!ppTarget)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, qeSession);
    // The copies belong to the same session as the collection that receives them.
    CQESession* targetSession = session ? session : qeSession;
    CQEProperties* target = *ppTarget;
    const bool madeHere = !target;
    if (madeHere) {
        const HRESULT hr = Create(&target, targetSession, readOnly, getRefCountSession(), false);
        if (FAILED(hr))
            return hr;
    }
    for (IQEProperty* property : items) {
        CComPtr<IQEProperty> copied;
        HRESULT hr = CQEProperty::copy(property, &copied, targetSession);
        if (SUCCEEDED(hr))
            hr = target->appendProperty(copied, true);
        if (FAILED(hr)) {
            // The cast names one base, since the class inherits Release through several
            // interfaces.
            if (madeHere)
                static_cast<IQEProperties*>(target)->Release();
            return hr;
        }
    }
    *ppTarget = target;
    return S_OK;
}

HRESULT CQEProperties::toDriverPropertyCollection(IQEProperties* properties,
                                                  DbPropertyCollection& collection,
                                                  CQESession* session) {
    if (!properties)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
    ClearDbPropertyCollection(&collection);
    try {
        for (const CComPtr<IQEProperty>& property : PropertyItems(properties)) {
            // The record is a temporary: the collection takes a copy of it, so it is freed in both
            // cases, converted or not.
            DbProperty record;
            InitDbProperty(&record);
            if (SUCCEEDED(CQEProperty::toDriverProperty(property, record, session)))
                AddDbPropertyCopy(&collection, &record);
            FreeDbProperty(&record);
        }
    } catch (const std::bad_alloc&) {
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    }
    return S_OK;
}

HRESULT CQEProperties::setFromDriverPropertyCollection(const DbPropertyCollection* collection) {
    // The old properties go before the argument is looked at, so a null collection leaves an empty
    // list and S_OK.
    clear();
    if (!collection)
        return S_OK;
    for (uint32_t i = 0; i < collection->nProperties; ++i) {
        const DbProperty* record = collection->propertyArray[i];
        // Empty slots in the array are passed over and do not end the fill.
        if (!record)
            continue;
        CQEProperty* made = nullptr;
        HRESULT hr;
        try {
            hr = CQEProperty::CreateInstance(
                &made, qeSession,
                record->propertyName ? std::u16string_view(record->propertyName) : u"",
                QEValueTypeEnum(record->valueType));
        } catch (const std::bad_alloc&) {
            hr = SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, qeSession);
        }
        if (FAILED(hr))
            return hr;
        CComPtr<IQEProperty> property;
        // Attach takes over the reference that came with CreateInstance, so the early exits below
        // release the property.
        property.Attach(made);
        // The property joins the list before its record is converted. One that the list refuses is
        // skipped, and the fill goes on with the next record.
        if (FAILED(Add(property)))
            continue;
        hr = made->setFromDriverProperty(*record);
        // This property and those before it stay in the list when the conversion fails.
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
