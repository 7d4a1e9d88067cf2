/*
 * Holds one named, typed value with attributes and children, and moves it between COM callers,
 * other properties and the driver's records. The COM setters first ask refuseChange whether a
 * read-only bit forbids the change; a new value or type then passes through coerceValue, which
 * fits the value to the type. A password's value is refused by get_Value and fetched through the
 * session, which is told of it when put_Attributes first sets the bit. Because attributes can lock
 * a property, copy and setFromDriverProperty set them last. The session pointer can become null
 * during the property's life.
 */
#include "qeproperty.h"

#include "qebasewithdependencies.h"
#include "qecoerce.h"
#include "qeerrorraise.h"
#include "qeproperties.h"
#include "qepropertyitems.h"
#include "qesession.h"
#include "qevalueconversion.h"

#include "atl/combstr.h"
#include "atl/comobject.h"
#include "atl/comptr.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"
#include "zxdb_shared/zxdb_propcoll.h"

#include <cstdlib>
#include <new>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEProperty";
constexpr HRESULT kReadOnly = ZX_HR(0x80049006u);
constexpr uint32_t kReadOnlyMessage = 122;
constexpr HRESULT kWriteOnly = ZX_HR(0x80049007u);
constexpr uint32_t kWriteOnlyMessage = 232;
// The bits that put_Attributes never clears.
constexpr uint32_t kStickyAttributes = 91;

// Gives the caller a new BSTR to free. An empty text yields an allocated BSTR of length zero, so a
// null result means only that memory ran out.
HRESULT copyText(const SWCharString& text, BSTR* out) noexcept {
    *out = SysAllocStringLen(text.data(), UINT(text.length()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A null BSTR counts as an empty string. The length comes from the BSTR itself, so embedded null
// characters are kept.
std::u16string_view viewOf(BSTR text) noexcept {
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

// Driver texts carry no length here: they end at the first null character, and a null pointer
// means empty.
std::u16string_view recordText(const DbChar* text) noexcept {
    return text ? std::u16string_view(text) : std::u16string_view();
}

// A text of the property's getter; empty when it fails.
template <auto getter>
SWCharString textOf(IQEProperty* property) {
    // The result takes its own copy before the BSTR is freed. SysFreeString accepts null, so a
    // failed getter needs no case of its own.
    BSTR text = nullptr;
    const HRESULT hr = (property->*getter)(&text);
    SWCharString result(SUCCEEDED(hr) ? viewOf(text) : std::u16string_view());
    SysFreeString(text);
    return result;
}

// Empty text becomes a null pointer in the record, which recordText turns back into an empty
// string on the way in.
DbChar* duplicate(const SWCharString& text) {
    return text.isEmpty() ? nullptr : DuplicateWideString(text.c_str());
}

} // namespace

HRESULT CQEProperty::CreateInstance(CQEProperty** ppProperty, CQESession* session,
                                    std::u16string_view propertyName,
                                    QEValueTypeEnum type) noexcept {
    if (!ppProperty)
        return E_POINTER;
    *ppProperty = nullptr;
    CComObject<CQEProperty>* made = nullptr;
    if (FAILED(CComObject<CQEProperty>::CreateInstance(&made)) || !made)
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    // CComObject starts with a count of zero. This first reference is the one the caller receives;
    // on failure the Release below destroys the object through it.
    made->AddRef();
    HRESULT hr = S_OK;
    try {
        made->setQESession(session, false);
        made->name.assign(propertyName);
        made->dataType = type;
        hr = AddDependentObject(made, session);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        made->Release();
        return SetQEError(kSourceFile, 0, hr, 0, session);
    }
    *ppProperty = made;
    return S_OK;
}

// The session is told while the object is still whole: the password entry goes first, then the
// dependency. When dependencyDestroyed has already cleared qeSession, both steps are skipped.
CQEProperty::~CQEProperty() {
    if (qeSession) {
        if (isPassword())
            qeSession->removePasswordPropertyValue(this);
        RemoveDependentObject(this, qeSession);
    }
    if (childProperties)
        static_cast<IQEProperties*>(childProperties)->Release();
}

// Without this the destructor would call into a session that no longer exists.
void CQEProperty::dependencyDestroyed(QEBase* object) {
    if (object == qeSession)
        setQESession(nullptr, false);
}

HRESULT CQEProperty::raise(HRESULT hr, uint32_t messageId) const noexcept {
    return SetQEError(kSourceFile, 0, hr, messageId, qeSession);
}

// The bit picks the lock: ReadOnlyValue for put_Value, ReadOnlyMembers for the texts, type and
// attributes. They are independent, so a property can have a fixed name and a changeable value.
HRESULT CQEProperty::refuseChange(uint32_t readOnlyBit) const noexcept {
    return (attributes & readOnlyBit) != 0 ? raise(kReadOnly, kReadOnlyMessage) : S_OK;
}

HRESULT CQEProperty::putText(SWCharString& field, BSTR text) {
    const HRESULT refused = refuseChange(QEPropAttribute_ReadOnlyMembers);
    if (FAILED(refused))
        return refused;
    try {
        field.assign(viewOf(text));
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

HRESULT CQEProperty::get_Name(BSTR* pName) {
    return pName ? copyText(name, pName) : raise(E_POINTER);
}

HRESULT CQEProperty::get_LocalizedName(BSTR* pLocalizedName) {
    return pLocalizedName ? copyText(localizedName, pLocalizedName) : raise(E_POINTER);
}

HRESULT CQEProperty::get_Description(BSTR* pDescription) {
    return pDescription ? copyText(description, pDescription) : raise(E_POINTER);
}

HRESULT CQEProperty::put_Name(BSTR text) {
    return putText(name, text);
}

HRESULT CQEProperty::put_LocalizedName(BSTR text) {
    return putText(localizedName, text);
}

HRESULT CQEProperty::put_Description(BSTR text) {
    return putText(description, text);
}

HRESULT CQEProperty::get_Value(VARIANT* pValue) {
    if (!pValue)
        return raise(E_POINTER);
    // The out parameter is taken as uninitialized, so earlier contents are overwritten, not freed.
    // For a password the caller gets VT_EMPTY along with the error.
    VariantInit(pValue);
    if (isPassword())
        return raise(kWriteOnly, kWriteOnlyMessage);
    return VariantCopyInd(pValue, &value);
}

// Converts the held value in place to dataType, so callers store both before calling. Exceptions
// become HRESULTs because the COM methods that call this must not let them out. On failure the
// value ends as VT_EMPTY instead of staying in a form that does not match the type.
HRESULT CQEProperty::coerceValue() {
    if (dataType == QEUnknownValue)
        return S_OK;
    HRESULT hr;
    try {
        hr = CoerceVariantToQEType(dataType, value);
    } catch (const CAtlException& failure) {
        hr = failure;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        value.Clear();
    return hr;
}

HRESULT CQEProperty::put_Value(VARIANT newValue) {
    const HRESULT refused = refuseChange(QEPropAttribute_ReadOnlyValue);
    if (FAILED(refused))
        return refused;
    // A reference to the property's own value has nothing to copy.
    const bool ownValue = newValue.vt == (VT_BYREF | VT_VARIANT) && newValue.pvarVal == &value;
    if (!ownValue) {
        // The copy is made aside first. If it fails, the old value stays, and the old value is not
        // released while newValue may still refer to data inside it.
        CComVariant copied;
        const HRESULT hr = VariantCopyInd(&copied, &newValue);
        if (FAILED(hr))
            return hr;
        value = static_cast<CComVariant&&>(copied);
    }
    return coerceValue();
}

HRESULT CQEProperty::setValueAsIs(const VARIANT& newValue) noexcept {
    return value.Copy(&newValue);
}

HRESULT CQEProperty::get_DataType(QEValueTypeEnum* pDataType) {
    if (!pDataType)
        return raise(E_POINTER);
    *pDataType = dataType;
    return S_OK;
}

HRESULT CQEProperty::put_DataType(QEValueTypeEnum newType) {
    const HRESULT refused = refuseChange(QEPropAttribute_ReadOnlyMembers);
    if (FAILED(refused))
        return refused;
    // Stored before the coercion, which reads dataType.
    dataType = newType;
    return coerceValue();
}

HRESULT CQEProperty::get_Attributes(LONG* pAttributes) {
    if (!pAttributes)
        return raise(E_POINTER);
    *pAttributes = LONG(attributes);
    return S_OK;
}

HRESULT CQEProperty::put_Attributes(LONG newAttributes) {
    const HRESULT refused = refuseChange(QEPropAttribute_ReadOnlyMembers);
    if (FAILED(refused))
        return refused;
    // Read before the assignment, so the session is told once, on the change to a password, and
    // not again when the bit was already there.
    const bool wasPassword = isPassword();
    // The new bits replace the old ones except those in the mask. With 4 held and 32 given, 4 & 91
    // is 0 and the result is 32, so 4 is dropped; a held bit that is in the mask survives even
    // when 0 is given.
    attributes = (attributes & kStickyAttributes) | uint32_t(newAttributes);
    // The value already held is passed along, so it can be put before the bit is set, as
    // setFromDriverProperty does.
    if (isPassword() && !wasPassword && qeSession)
        return qeSession->setPasswordPropertyValue(this, &value);
    return S_OK;
}

HRESULT CQEProperty::get_ChildProperties(IQEProperties** ppChildProperties) {
    if (!ppChildProperties)
        return raise(E_POINTER);
    *ppChildProperties = nullptr;
    if (!childProperties) {
        // Held without a reference on the session: a session's own properties may have
        // children, and a reference there would keep the session alive for ever.
        const HRESULT hr = CQEProperties::Create(&childProperties, qeSession, false, false, true);
        if (FAILED(hr))
            return hr;
        if (!childProperties)
            return raise(E_FAIL);
    }
    // The property keeps the reference from Create until its destructor; the caller gets one of
    // its own.
    IQEProperties* face = childProperties;
    face->AddRef();
    *ppChildProperties = face;
    return S_OK;
}

void CQEProperty::clearChildProperties() {
    if (childProperties)
        childProperties->clear();
}

HRESULT CQEProperty::copy(IQEProperty* source, IQEProperty** ppTarget, CQESession* session) {
    if (!source || !ppTarget || !session)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
    CComBSTR sourceName, sourceLocalized, sourceDescription;
    CComVariant sourceValue;
    QEValueTypeEnum sourceType = QEUnknownValue;
    LONG sourceAttributes = 0;
    source->get_Name(&sourceName);
    source->get_LocalizedName(&sourceLocalized);
    source->get_Description(&sourceDescription);
    // A password source refuses here, so its copy has no value although it takes the password
    // attribute below.
    if (FAILED(source->get_Value(&sourceValue)))
        sourceValue.Clear();
    source->get_DataType(&sourceType);
    source->get_Attributes(&sourceAttributes);
    // The children are listed, with a reference on each, before the target is touched, so the loop
    // below does not depend on the collection staying unchanged.
    const std::vector<CComPtr<IQEProperty>> sourceChildren =
        PropertyItems(ExistingChildProperties(source));

    // A given target gets a second reference for the duration of the call. A new one takes over
    // the reference from CreateInstance.
    CComPtr<IQEProperty> target(*ppTarget);
    if (!target) {
        CQEProperty* made = nullptr;
        const HRESULT hr = CreateInstance(&made, session);
        if (FAILED(hr))
            return hr;
        target.Attach(made);
    }
    // The results of these setters are ignored, so a read-only target keeps its own texts and the
    // copy goes on. The value goes in before the type: a new target is still QEUnknownValue and
    // takes it unconverted, then put_DataType coerces it.
    target->put_Name(sourceName);
    target->put_LocalizedName(sourceLocalized);
    target->put_Description(sourceDescription);
    target->put_Value(sourceValue);
    target->put_DataType(sourceType);
    // The type's coercion must not lose a value the source holds in a form of its own (the
    // capability numbers keep their 32 bits in a VT_I4).
    if (CQEProperty* engineTarget = dynamic_cast<CQEProperty*>(target.p);
        engineTarget && sourceValue.vt != VT_EMPTY)
        engineTarget->setValueAsIs(sourceValue);
    // Set after everything else, because read-only bits copied earlier would make the setters
    // above refuse.
    target->put_Attributes(sourceAttributes);

    if (!sourceChildren.empty()) {
        CComPtr<IQEProperties> targetChildren;
        HRESULT hr = target->get_ChildProperties(&targetChildren);
        if (FAILED(hr))
            return hr;
        for (const CComPtr<IQEProperty>& child : sourceChildren) {
            // The null slot makes the recursive call create a new property of the session.
            CComPtr<IQEProperty> childCopy;
            hr = copy(child, &childCopy, session);
            if (SUCCEEDED(hr))
                hr = targetChildren->Add(childCopy);
            if (FAILED(hr))
                return hr;
        }
    }
    // Only a newly made target is handed over; a given one was filled in place. On the error
    // returns above, the slot stays null and the new property is released.
    if (!*ppTarget)
        *ppTarget = target.Detach();
    return S_OK;
}

// Works through the interface, so the property need not be a CQEProperty. On failure the parts
// already filled stay in the record.
HRESULT CQEProperty::toDriverProperty(IQEProperty* property, DbProperty& record,
                                      CQESession* session) {
    if (!property)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
    LONG propertyAttributes = 0;
    QEValueTypeEnum type = QEUnknownValue;
    property->get_Attributes(&propertyAttributes);
    property->get_DataType(&type);
    CComVariant propertyValue;
    HRESULT hr;
    // get_Value would refuse a password, so the attributes are read first and decide where the
    // value comes from.
    if ((propertyAttributes & QEPropAttribute_Password) != 0) {
        if (!session)
            return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
        hr = session->getPasswordPropertyValue(property, &propertyValue);
    } else {
        hr = property->get_Value(&propertyValue);
    }
    if (FAILED(hr))
        return hr;

    try {
        record.propertyName = duplicate(textOf<&IQEProperty::get_Name>(property));
        record.localizedName = duplicate(textOf<&IQEProperty::get_LocalizedName>(property));
        record.description = duplicate(textOf<&IQEProperty::get_Description>(property));
        record.valueType = uint32_t(type);
        record.attributes = uint32_t(propertyAttributes);
        // A value already in the record is reused. A new one comes from malloc with undefined
        // contents, so InitDbValue has to run before the conversion works on it.
        if (!record.value) {
            record.value = static_cast<DbValue*>(std::malloc(sizeof(DbValue)));
            if (!record.value)
                return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
            InitDbValue(record.value, QEUnknownValue);
        }
        hr = ConvertQEValueToDbValue(propertyValue, *record.value, session, nullptr, nullptr);
        if (FAILED(hr))
            return hr;

        CComPtr<IQEProperties> children = ExistingChildProperties(property);
        LONG count = 0;
        // A property without children leaves record.childProperties as it was, with no empty
        // collection allocated.
        if (children && SUCCEEDED(children->get_Count(&count)) && count > 0) {
            if (!record.childProperties) {
                record.childProperties =
                    static_cast<DbPropertyCollection*>(std::malloc(sizeof(DbPropertyCollection)));
                if (!record.childProperties)
                    return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
                InitDbPropertyCollection(record.childProperties);
            }
            hr = CQEProperties::toDriverPropertyCollection(children, *record.childProperties,
                                                           session);
            if (FAILED(hr))
                return hr;
        }
    } catch (const std::bad_alloc&) {
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    }
    return S_OK;
}

HRESULT CQEProperty::setFromDriverProperty(const DbProperty& record) {
    CComBSTR text(recordText(record.propertyName));
    put_Name(text);
    text = CComBSTR(recordText(record.localizedName));
    put_LocalizedName(text);
    text = CComBSTR(recordText(record.description));
    put_Description(text);
    // The type comes before the value so that put_Value coerces to the record's type. The old
    // value may fail to convert here; that result is ignored because put_Value replaces the value.
    put_DataType(QEValueTypeEnum(record.valueType));
    CComVariant converted;
    HRESULT hr = ConvertDbValueToQEValue(record.value, converted, qeSession);
    if (FAILED(hr))
        return hr;
    hr = put_Value(converted);
    if (FAILED(hr))
        return hr;
    if (record.childProperties && record.childProperties->nProperties > 0) {
        CComPtr<IQEProperties> children;
        // Called to make sure childProperties exists, since the next step uses that field
        // directly.
        hr = get_ChildProperties(&children);
        if (FAILED(hr))
            return hr;
        hr = childProperties->setFromDriverPropertyCollection(record.childProperties);
        if (FAILED(hr))
            return hr;
    }
    // Comes last because read-only bits in the record would make the setters above refuse. A
    // password bit also registers the value just stored with the session.
    return put_Attributes(LONG(record.attributes));
}
