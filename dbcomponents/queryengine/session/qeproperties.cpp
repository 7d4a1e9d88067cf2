/*
 * Implements the core of a property list: its schema rows, its tie to the session, the guard on
 * properties that must stay, and the second lookup by localized name. Creation runs init, which
 * registers the list as a dependent of the session; the destructor or dependencyDestroyed ends
 * that tie. The set of non-removable identities is filled by appendProperty, consulted by
 * canRemove and has to shrink whenever such a property leaves.
 */
#include "qeproperties.h"

#include "comidentity.h"
#include "qebasewithdependencies.h"
#include "qecollectioncreate.h"
#include "qeschemacells.h"
#include "qesession.h"

#include "atl/combstr.h"

using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QEProperties.cpp";
using P = IQEProperty;

// The value as it is, except that a password never leaves in a schema rowset.
HRESULT valueCell(P* property, uint32_t, VARIANT* value) {
    LONG attributes = 0;
    if (SUCCEEDED(property->get_Attributes(&attributes)) &&
        (attributes & QEPropAttribute_Password) != 0)
        return S_OK;
    // A value that cannot be read gives an empty cell, so one bad property does not fail the whole
    // rowset.
    if (FAILED(property->get_Value(value)))
        VariantClear(value);
    return S_OK;
}

constexpr QESchemaColumn<P> kColumns[] = {
    {u"Name", QEStringValue, TextCell<P, &P::get_Name>},
    {u"LocalizedName", QEStringValue, TextCell<P, &P::get_LocalizedName>},
    {u"Description", QEStringValue, TextCell<P, &P::get_Description>},
    {u"Value", QEStringValue, valueCell},
    {u"DataType", QEInt32sValue, IntCell<P, &P::get_DataType, QEUnknownValue>},
    {u"Attributes", QEInt32sValue, IntCell<P, &P::get_Attributes, 0>},
};

} // namespace

const QESchemaTable<IQEProperty> kQEPropertiesTable = {
    kSourceFile, u"QEProperties", kColumns, nullptr, TextOf<P, &P::get_Name>, true};

HRESULT CQEProperties::Create(CQEProperties** ppProperties, CQESession* session, bool readOnly,
                              bool holdSession, bool allowDuplicates) noexcept {
    return CreateQECollection(ppProperties, session, kSourceFile, [=](CQEProperties& made) {
        return made.init(session, readOnly, holdSession, allowDuplicates);
    });
}

HRESULT CQEProperties::init(CQESession* session, bool readOnlyFlag, bool holdSession,
                            bool allowDuplicatesFlag) noexcept {
    setQESession(session, holdSession);
    readOnly = readOnlyFlag;
    allowDuplicates = allowDuplicatesFlag;
    caseSensitive = false;
    // Registered last, when qeSession is already set, because the destructor unregisters through
    // that field.
    return AddDependentObject(this, session);
}

CQEProperties::~CQEProperties() {
    RemoveDependentObject(this, qeSession);
}

void CQEProperties::dependencyDestroyed(QEBase* object) {
    QE_ASSERT(object == qeSession);
    // The session pointer is dropped here because errors raised later, and the destructor, would
    // otherwise use a session that is gone.
    if (object == qeSession)
        setQESession(nullptr, false);
}

// Appends first and marks afterwards, so a property that the list refused does not get into the
// set.
HRESULT CQEProperties::appendProperty(IQEProperty* property, bool removable) {
    HRESULT hr = append(property);
    if (FAILED(hr) || removable)
        return hr;
    IUnknown* unkPtr = nullptr;
    property->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unkPtr));
    if (!unkPtr)
        return S_OK;
    // The set stores the IUnknown pointer as an identity and owns no reference; the list's own
    // reference is what keeps the object alive while it is marked.
    unkPtr->Release();
    QE_ASSERT(nonRemovableObjects.find(unkPtr) == nonRemovableObjects.end());
    try {
        nonRemovableObjects.insert(unkPtr);
    } catch (const std::bad_alloc&) {
        // Without its mark the property would be removable, so the append is undone and the caller
        // sees a plain failure.
        removeObject(static_cast<IUnknown*>(property));
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

bool CQEProperties::canRemove(IQEProperty* element) {
    for (IUnknown* kept : nonRemovableObjects) {
        if (IsSameObject(kept, element))
            return false;
    }
    return true;
}

void CQEProperties::forgetNonRemovable(IQEProperty* element) noexcept {
    for (auto it = nonRemovableObjects.begin(); it != nonRemovableObjects.end(); ++it) {
        if (IsSameObject(*it, element)) {
            // erase invalidates the iterator, hence the return straight after it.
            nonRemovableObjects.erase(it);
            return;
        }
    }
}

// A removed property's identity leaves the set, so that a new object at the same address is
// not taken for it.
void CQEProperties::onRemoved(IQEProperty* element) {
    forgetNonRemovable(element);
}

void CQEProperties::clear() {
    Base::clear();
    // The identities go together with the items: a stale address could match a later object and
    // block its removal.
    nonRemovableObjects.clear();
}

IQEProperty* CQEProperties::findByLocalizedName(std::u16string_view text) {
    for (IQEProperty* property : items) {
        CComBSTR localized;
        if (property && SUCCEEDED(property->get_LocalizedName(&localized)) &&
            NQLib500::SWCharString::equalsNoCase(localized.view(), text))
            return property;
    }
    return nullptr;
}

// Falls back to localized names just for a string that the base lookup did not find. With Name
// "Server" and LocalizedName "Serveur", the text "serveur" misses in the base and is found by the
// second search; a bad numeric position keeps the base's error.
HRESULT CQEProperties::get_Item(VARIANT index, IQEProperty** ppProperty) {
    const HRESULT hr = Base::get_Item(index, ppProperty);
    if (hr != DISP_E_BADINDEX || !VariantIsString(index))
        return hr;
    IQEProperty* found = findByLocalizedName(VariantGetStringView(index));
    if (!found)
        return hr;
    // findByLocalizedName returns a borrowed pointer, while the caller of get_Item receives a
    // reference of its own.
    found->AddRef();
    *ppProperty = found;
    return S_OK;
}

HRESULT CQEProperties::Remove(VARIANT index) {
    const HRESULT hr = Base::Remove(index);
    // Another failure, such as a refusal, is returned as it is and must not lead to a second
    // attempt by localized name.
    if (hr != DISP_E_BADINDEX || !VariantIsString(index))
        return hr;
    IQEProperty* found = findByLocalizedName(VariantGetStringView(index));
    if (!found)
        return SetQEError(kSourceFile, 0, DISP_E_BADINDEX, 0, qeSession);
    return removeObject(static_cast<IUnknown*>(found));
}
