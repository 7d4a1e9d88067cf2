// The standard properties of a collection, named by string-table ids, and the typed readers of
// property values.
#include "qeproperties.h"

#include "qeerrorraise.h"
#include "qemessage.h"
#include "qeproperty.h"
#include "variantaccessors.h"

#include "atl/comvariant.h"
#include "win/oleauto.h"

#include <new>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEProperties.cpp";

} // namespace

HRESULT CQEProperties::addStandardProperty(uint32_t nameId, uint32_t descriptionId,
                                           QEValueTypeEnum type, const VARIANT& value,
                                           bool readOnlyValue, bool doNotPersist, bool replace) {
    // The fixed arguments are readOnlyMembers and systemProperty, both on, and removable, off.
    return addStandardPropertyEx(nameId, descriptionId, type, value, readOnlyValue, true, true,
                                 false, doNotPersist, replace);
}

// Builds the new property completely before the list is touched, so a failure in naming, creating
// or setting the value leaves an existing property of that name in place.
HRESULT CQEProperties::addStandardPropertyEx(uint32_t nameId, uint32_t descriptionId,
                                             QEValueTypeEnum type, const VARIANT& value,
                                             bool readOnlyValue, bool readOnlyMembers,
                                             bool systemProperty, bool removable,
                                             bool doNotPersist, bool replace) {
    try {
        CComPtr<IQEProperty> existing = findStandardProperty(nameId);
        // Without replace an existing property counts as success, and its current value is kept;
        // this lets the same defaults be added again without overwriting a setting.
        if (existing && !replace)
            return S_OK;
        const SWCharString name = LoadQEMessage(nameId, nullptr);
        // The name is the key for later lookups by id, so an id without text is an error, while a
        // missing description is merely left out.
        if (name.isEmpty())
            return SetQEError(kSourceFile, 0, E_FAIL, 0, qeSession);
        SWCharString localizedName, description;
        loadQEMessage(localizedName, nameId, true);
        loadQEMessage(description, descriptionId, true);

        CQEProperty* made = nullptr;
        HRESULT hr = CQEProperty::CreateInstance(&made, qeSession, name, type);
        if (FAILED(hr))
            return hr;
        CComPtr<IQEProperty> property;
        // From here the smart pointer owns the creation reference; made remains usable beside it
        // for calls that the interface does not offer.
        property.Attach(made);
        CComBSTR text(localizedName.view());
        property->put_LocalizedName(text);
        if (!description.isEmpty()) {
            text = CComBSTR(description.view());
            property->put_Description(text);
        }
        hr = property->put_Value(value);
        if (FAILED(hr))
            return hr;
        // Set after the value, which they would refuse.
        const auto bit = [](bool on, uint32_t mask) { return on ? mask : 0u; };
        // Flags that are off contribute 0 to the mask: with readOnlyValue and doNotPersist false,
        // a standard property gets just ReadOnlyMembers and SystemProperty.
        made->addAttributes(bit(readOnlyMembers, QEPropAttribute_ReadOnlyMembers) |
                            bit(readOnlyValue, QEPropAttribute_ReadOnlyValue) |
                            bit(systemProperty, QEPropAttribute_SystemProperty) |
                            bit(doNotPersist, QEPropAttribute_DoNotPersist));

        if (existing) {
            // The mark has to go first, because canRemove would otherwise refuse to let a standard
            // property leave. The old property leaves before the append, so the two do not meet in
            // the list under one name.
            forgetNonRemovable(existing);
            removeObject(static_cast<IUnknown*>(existing.p));
        }
        return appendProperty(property, removable);
    } catch (const std::bad_alloc&) {
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, qeSession);
    } catch (const CAtlException& failure) {
        // CAtlException, which the ATL string classes throw, converts to the HRESULT it carries.
        return SetQEError(kSourceFile, 0, failure, 0, qeSession);
    }
}

// Goes through get_Item, so a property whose LocalizedName equals the default-language text is
// found too when no Name matches.
CComPtr<IQEProperty> CQEProperties::findStandardProperty(uint32_t nameId) {
    CComPtr<IQEProperty> found;
    const CComVariant name(LoadQEMessage(nameId, nullptr).view());
    if (FAILED(get_Item(name, &found)))
        found = nullptr;
    return found;
}

int32_t CQEProperties::getInt32Property(uint32_t nameId, int32_t defaultValue) {
    CComPtr<IQEProperty> property = findStandardProperty(nameId);
    CComVariant value;
    // A value of another type is not converted: a string "5" gives the default, not 5.
    if (!property || FAILED(property->get_Value(&value)) || !VariantIsInteger(value))
        return defaultValue;
    return VariantGetLong(value);
}

bool CQEProperties::getBoolProperty(uint32_t nameId, bool defaultValue) {
    CComPtr<IQEProperty> property = findStandardProperty(nameId);
    QEValueTypeEnum type = QEUnknownValue;
    CComVariant value;
    // Both the declared type and the stored variant are checked, since boolVal may be read only
    // from a VT_BOOL; an integer 1 gives the default.
    if (!property || FAILED(property->get_DataType(&type)) || type != QEBooleanValue ||
        FAILED(property->get_Value(&value)) || VariantGetType(value) != VT_BOOL)
        return defaultValue;
    // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE and not for equality with 1.
    return VariantViewValue(value).boolVal != VARIANT_FALSE;
}

SWCharString CQEProperties::getStringProperty(uint32_t nameId) {
    return getStringPropertyByName(LoadQEMessage(nameId, nullptr).view());
}

SWCharString CQEProperties::getStringPropertyByName(std::u16string_view name) {
    CComPtr<IQEProperty> property;
    CComVariant value;
    // A missing property and an unreadable value both give an empty string, which the caller
    // cannot tell from a value that is really empty.
    if (FAILED(get_Item(CComVariant(name), &property)) || !property ||
        FAILED(property->get_Value(&value)))
        return SWCharString();
    CComVariant text;
    // The conversion goes to a second variant and leaves the original value as it was; types
    // without a text form end here.
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || text.vt != VT_BSTR)
        return SWCharString();
    // A null BSTR is a valid empty string: SysStringLen gives 0 for it, and u"" stands in for the
    // pointer. Taking the length from the BSTR keeps embedded null characters.
    return SWCharString(std::u16string_view(text.bstrVal ? text.bstrVal : u"",
                                            SysStringLen(text.bstrVal)));
}
