// The saved record of a property.
#include "qeproperty.h"

#include "qeloadstate.h"
#include "qepersisthelpers.h"
#include "qeproperties.h"
#include "qerecordio.h"
#include "qesavestate.h"
#include "qesession.h"
#include "qevaluearchive.h"

#include "atl/comptr.h"

#include <vector>

namespace {

// Written now: the attributes as one number. 2304 kept them in "Options".
constexpr uint16_t kPropertyVersion = 2305;

constexpr std::u16string_view kPasswordNames[] = {u"Password", u"PWD", u"Session Password"};

} // namespace

bool CQEProperty::isPasswordName(std::u16string_view propertyName) noexcept {
    for (std::u16string_view password : kPasswordNames) {
        if (NQLib500::SWCharString::equalsNoCase(propertyName, password))
            return true;
    }
    return false;
}

HRESULT CQEProperty::prepareToSave(QESaveState& state) {
    // The early return skips the children too, and S_OK lets the rest of the save go on.
    if ((attributes & QEPropAttribute_DoNotPersist) != 0)
        return S_OK;
    const HRESULT hr = state.registerObject(this);
    if (FAILED(hr))
        return hr;
    PrepareCollectionToSave(static_cast<IQEProperties*>(childProperties), state);
    return S_OK;
}

HRESULT CQEProperty::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    // The fields up to endRecord are written in the order in which load reads them; a change here
    // needs the same change there and a new version number.
    BeginSavedRecord(archive, state, kQETagProperty, this, kPropertyVersion);
    archive.writeString(u"Name", name);
    archive.writeString(u"LocalizedName", localizedName);
    archive.writeString(u"Description", description);
    // A secret is never written.
    const CComVariant none;
    // Only the value is blanked. The attributes below still carry the password bit, so load knows
    // the property as a password.
    WriteValueToArchive(isPassword() ? none : value, qeSession, state, archive, kQETagValue);
    archive.writeEnum(u"DataType", int32_t(dataType), nullptr);
    archive.writeInt32(u"Attributes", int32_t(attributes));
    SaveCollection(static_cast<IQEProperties*>(childProperties), state, kQETagProperties, true);
    archive.endRecord();
    return S_OK;
}

HRESULT CQEProperty::CreateFromArchive(CQEProperty** ppProperty, CQESession* session,
                                       QELoadState& state, QERecordArchiveBase& archive) noexcept {
    if (!ppProperty)
        return E_POINTER;
    *ppProperty = nullptr;
    CQEProperty* made = nullptr;
    HRESULT hr = CreateInstance(&made, session);
    if (FAILED(hr))
        return hr;
    // load reports failures by throwing, and this function is noexcept, so the step runs inside
    // RunPersistStep, which gives back an HRESULT.
    hr = RunPersistStep(session, [&] {
        made->load(state, archive);
        return S_OK;
    });
    if (FAILED(hr)) {
        // Drops the only reference from CreateInstance, which destroys the half-loaded property.
        static_cast<IQEProperty*>(made)->Release();
        return hr;
    }
    *ppProperty = made;
    return S_OK;
}

// Fills the fields directly instead of through the setters, so saved read-only bits refuse nothing
// and the saved value is not coerced. It also means that put_Attributes does not register a
// password; the end of this method does.
void CQEProperty::load(QELoadState& state, QERecordArchiveBase& archive) {
    setIsOffline(true);
    const uint16_t version = BeginLoadedRecord(archive, state, kQETagProperty, this);
    archive.readString(u"Name", name);
    archive.readString(u"LocalizedName", localizedName);
    archive.readString(u"Description", description);
    value.Clear();
    ReadValueFromArchive(value, qeSession, state, archive, kQETagValue);
    int32_t type = QEUnknownValue;
    archive.readEnum(u"DataType", type, nullptr);
    dataType = QEValueTypeEnum(type);
    int32_t bits = 0;
    // A version 2305 record has the attributes under one name. A 2304 record takes the other
    // branch: its two flags are read and dropped, then Options supplies the bits.
    if (version >= kPropertyVersion) {
        archive.readInt32(u"Attributes", bits);
    } else {
        bool ignored = false;
        archive.readBool(u"IsOptional", ignored);
        archive.readBool(u"IsAdvanced", ignored);
        archive.readInt32(u"Options", bits);
    }
    attributes = uint32_t(bits);

    const uint32_t count = archive.readCollection(kQETagProperties);
    for (uint32_t i = 0; i < count; ++i) {
        CQEProperty* child = nullptr;
        ThrowIfFailed(CreateFromArchive(&child, qeSession, state, archive));
        // Takes over the child's reference, so the child is released if a later step throws.
        CComPtr<IQEProperty> held;
        held.Attach(child);
        CComPtr<IQEProperties> children;
        // The first pass makes the collection, which the next line uses through the field; later
        // passes find it there.
        ThrowIfFailed(get_ChildProperties(&children));
        ThrowIfFailed(childProperties->appendProperty(held, true));
    }
    archive.endReadCollection();
    archive.endReadRecord();

    // Checked after the name and attributes are loaded, so a record whose attributes lack the bit
    // still yields a password when its name is one.
    if (isPasswordName(name.view()))
        attributes |= QEPropAttribute_Password;
    if (isPassword()) {
        // Any value the record held is dropped before the session is given the now empty one.
        value.Clear();
        if (qeSession)
            ThrowIfFailed(qeSession->setPasswordPropertyValue(this, &value));
    }
}
