// CQEProperty: a named, typed value with attributes (QEPropertyAttributeEnum bits) and child
// properties, of a session, a connection, a table or another property. Its name identifies it
// (for the standard properties, in the default language); its localized name and description
// are for display.
//
// A password property (attribute Password) keeps its secret in its own value but never hands
// it out: get_Value refuses, its text form, schema row and copies are empty, and only the
// engine reaches it through the session's password map (to give it to a driver).
//
// It holds its session without a reference, as a dependent, and forgets it when the session
// goes first. Its child collection is made on first request.
#ifndef ZXQE_SESSION_QEPROPERTY_H
#define ZXQE_SESSION_QEPROPERTY_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comvariant.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeproperty.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "qepersistimpl.h"
#include "zxdb_shared/zxdb_properties.h"

#include <cstdint>
#include <string_view>

class CQEProperties;
class QELoadState;
class QERecordArchiveBase;
class QESaveState;

class CQEProperty : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CQEProperty, &CLSID_QEProperty>,
                    public ISupportErrorInfoImpl<&IID_IQEProperty>,
                    public QEBaseImpl<IQEProperty>,
                    public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQEProperty)
    COM_INTERFACE_ENTRY(IQEProperty)
    COM_INTERFACE_ENTRY2(IQEBase, IQEProperty)
    COM_INTERFACE_ENTRY2(IDispatch, IQEProperty)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new property of the session with the name and type, an empty value and no attributes,
    // with one reference for the caller. E_OUTOFMEMORY (raised) when it cannot be made.
    static HRESULT CreateInstance(CQEProperty** ppProperty, CQESession* session,
                                  std::u16string_view name = {},
                                  QEValueTypeEnum dataType = QEUnknownValue) noexcept;

    // IQEProperty. Every change is refused with 0x80049006 (message 122) while the attributes
    // hold ReadOnlyMembers (the value: ReadOnlyValue).
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE get_LocalizedName(BSTR* pLocalizedName) override;
    HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) override;
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
    HRESULT STDMETHODCALLTYPE put_LocalizedName(BSTR localizedName) override;
    HRESULT STDMETHODCALLTYPE put_Description(BSTR description) override;
    // A copy with by-reference contents resolved; a password's value is write-only
    // (0x80049007, message 232).
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pValue) override;
    // Keeps a copy (by-reference contents resolved) coerced to the data type unless that is
    // QEUnknownValue; a value that does not coerce leaves the property empty and its failure
    // is returned.
    HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) override;
    HRESULT STDMETHODCALLTYPE get_DataType(QEValueTypeEnum* pDataType) override;
    // The held value is coerced to the new type, as put_Value would; when it does not coerce
    // the value is cleared and the failure returned (the type is taken all the same).
    HRESULT STDMETHODCALLTYPE put_DataType(QEValueTypeEnum dataType) override;
    HRESULT STDMETHODCALLTYPE get_Attributes(LONG* pAttributes) override;
    // (old and 91) or new: ReadOnlyValue, ReadOnlyMembers, Password, SystemProperty and
    // InternalProperty stay once set. A property that becomes a password enters the session's
    // password map.
    HRESULT STDMETHODCALLTYPE put_Attributes(LONG attributes) override;
    // Not read-only, duplicates allowed, holding its session without a reference.
    HRESULT STDMETHODCALLTYPE get_ChildProperties(IQEProperties** ppChildProperties) override;

    bool isPassword() const noexcept { return (attributes & QEPropAttribute_Password) != 0; }
    uint32_t getAttributes() const noexcept { return attributes; }
    // Sets attribute bits directly, as the standard properties are made (no password bit).
    void addAttributes(uint32_t bits) noexcept { attributes |= bits; }
    // Keeps a copy of the value as it is, past put_Value's coercion and the read-only
    // attributes: for the engine's own properties whose values keep a form of their own
    // (capability numbers hold their 32 bits in VT_I4).
    HRESULT setValueAsIs(const VARIANT& newValue) noexcept;
    // The child collection when one was made; null otherwise. No reference is added.
    CQEProperties* peekChildProperties() const noexcept { return childProperties; }
    // Empties the child collection, when there is one.
    void clearChildProperties();

    // Copies name, localized name, description, value (empty from a password), data type and
    // attributes of the source, in that order, into the target (a new property of the session
    // when *ppTarget is null), then each child into a new child property, recursively; the
    // source's getters that fail are passed over. An engine target keeps the source's value as
    // it is, whatever the type's coercion makes of it. E_POINTER for a null source, target slot
    // or session.
    static HRESULT copy(IQEProperty* source, IQEProperty** ppTarget, CQESession* session);
    // The driver record of the property (which the caller made with InitDbProperty): its
    // texts, type and attributes, its value (a password's from the session: E_POINTER without
    // one) and a child record per child property, recursively.
    static HRESULT toDriverProperty(IQEProperty* property, DbProperty& record,
                                    CQESession* session);
    // Takes the driver record's texts, type, value and children, and last its attributes.
    HRESULT setFromDriverProperty(const DbProperty& record);

    // The session went away first.
    void dependencyDestroyed(QEBase* object) override;

    // Whether a property of that name holds a secret whatever its attributes say: "Password",
    // "PWD" or "Session Password", without regard to case.
    static bool isPasswordName(std::u16string_view propertyName) noexcept;

    // ---- Saved data: the record "Property" ------------------------------------------------

    // Registers the property and then its children; a property marked DoNotPersist registers
    // nothing and is never written.
    HRESULT prepareToSave(QESaveState& state) override;
    // Its texts, its value (empty for a password), type, attributes and registered children.
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // A new property of the session read from the next record, with its children; a property
    // named as a password becomes one and keeps no loaded value. The failure is raised for the
    // session.
    static HRESULT CreateFromArchive(CQEProperty** ppProperty, CQESession* session,
                                     QELoadState& state, QERecordArchiveBase& archive) noexcept;

protected:
    CQEProperty() noexcept = default;
    ~CQEProperty() override;

private:
    HRESULT raise(HRESULT hr, uint32_t messageId = 0) const noexcept;
    HRESULT refuseChange(uint32_t readOnlyBit) const noexcept;
    HRESULT putText(NQLib500::SWCharString& field, BSTR text);
    HRESULT coerceValue();
    void load(QELoadState& state, QERecordArchiveBase& archive);

    NQLib500::SWCharString name;
    NQLib500::SWCharString localizedName;
    NQLib500::SWCharString description;
    CComVariant value;
    QEValueTypeEnum dataType = QEUnknownValue;
    uint32_t attributes = QEPropAttribute_Default;
    CQEProperties* childProperties = nullptr;
};

#endif
