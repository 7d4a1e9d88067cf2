// CQEProperties: a list of properties (of a session, a connection, a table, a property ...),
// looked up by the property's Name without regard to case and, when no Name matches, by its
// LocalizedName. Its creator decides whether it is read-only, whether it holds its session with
// a reference and whether names may repeat; it is a dependent of its session, which it forgets
// when the session goes away. Properties appended as non-removable (the standard properties)
// cannot be removed. Its schema "QEProperties" has a row per property.
//
// The text form is name=value pairs joined by ";;": a value holding ";" or "=" is written in
// double quotes (and the next pair follows after one ";"), a password contributes its name and
// "=" only. FromString reads that form back (the connection-string syntax).
#ifndef ZXQE_SESSION_QEPROPERTIES_H
#define ZXQE_SESSION_QEPROPERTIES_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeproperties.h"
#include "qecollectionhooks.h"
#include "qeobjectcollectionwithnamelookup.h"
#include "zxdb_shared/zxdb_properties.h"

#include <cstdint>
#include <set>
#include <string_view>

extern const QESchemaTable<IQEProperty> kQEPropertiesTable;

class CQEProperties
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEProperties, &CLSID_QEProperties>,
      public ISupportErrorInfoImpl<&IID_IQEProperties>,
      public QENamedCollectionHooks<QEObjectCollectionWithNameLookup<IQEProperties, IQEProperty>,
                                    kQEPropertiesTable> {
    using Base = QEObjectCollectionWithNameLookup<IQEProperties, IQEProperty>;

public:
    BEGIN_COM_MAP(CQEProperties)
    COM_INTERFACE_ENTRY(IQEProperties)
    COM_INTERFACE_ENTRY2(IQEBase, IQEProperties)
    COM_INTERFACE_ENTRY2(IDispatch, IQEProperties)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    using Base::Add;
    using Base::get_Item;
    using Base::removeObject;

    // A new collection with one reference for the caller; E_OUTOFMEMORY (raised) when it cannot
    // be made.
    static HRESULT Create(CQEProperties** ppProperties, CQESession* session, bool readOnly,
                          bool holdSession, bool allowDuplicates) noexcept;

    // append; a property that is not removable stays until the collection is emptied.
    virtual HRESULT appendProperty(IQEProperty* property, bool removable);

    // IQEProperties beyond the template.
    // The template's lookup (by name, position or the property itself); a name that no
    // property has is then looked up as a LocalizedName.
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQEProperty** ppProperty) override;
    // The template's removal; a name that no property has is then looked up as a
    // LocalizedName (DISP_E_BADINDEX raised when none has it). A refused removal stays refused.
    HRESULT STDMETHODCALLTYPE Remove(VARIANT index) override;
    HRESULT STDMETHODCALLTYPE ToString(BSTR* pText) override;
    // Replaces the properties by string properties of the text's pairs (a name given twice
    // keeps the later value). A text that does not parse raises E_FAIL; a read-only collection
    // refuses. Nothing changes on failure.
    HRESULT STDMETHODCALLTYPE FromString(BSTR text) override;
    // Replaces the properties by the children of every property (found depth first) whose
    // Name or LocalizedName is the given name, then empties the children of the properties it
    // holds: S_OK when a property matched, S_FALSE when none did (the properties stay, without
    // their children). An empty name: E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE Flatten(BSTR parentPropName) override;

    // ---- Standard properties: named by string-table ids --------------------------------

    // A standard property: ReadOnlyMembers and SystemProperty, not removable.
    HRESULT addStandardProperty(uint32_t nameId, uint32_t descriptionId, QEValueTypeEnum type,
                                const VARIANT& value, bool readOnlyValue, bool doNotPersist,
                                bool replace);
    // Named by the default-language text of nameId, shown by that of nameId and descriptionId
    // in the session's language, its value coerced to the type. A property of that name stays
    // unless replace is set; then it leaves (and the new one takes its place at the end).
    HRESULT addStandardPropertyEx(uint32_t nameId, uint32_t descriptionId, QEValueTypeEnum type,
                                  const VARIANT& value, bool readOnlyValue, bool readOnlyMembers,
                                  bool systemProperty, bool removable, bool doNotPersist,
                                  bool replace);
    // The property named by the default-language text of the id; null when there is none.
    CComPtr<IQEProperty> findStandardProperty(uint32_t nameId);
    // The standard property's value when it holds an integer, else the default.
    int32_t getInt32Property(uint32_t nameId, int32_t defaultValue);
    // The value when the property is of type QEBooleanValue and holds a boolean, else the
    // default.
    bool getBoolProperty(uint32_t nameId, bool defaultValue);
    // The value as text; empty when the property is missing or its value gives no text.
    NQLib500::SWCharString getStringProperty(uint32_t nameId);
    NQLib500::SWCharString getStringPropertyByName(std::u16string_view name);

    // ---- Copies and driver collections -----------------------------------------------------

    // Appends a copy of each property, as removable, to *ppTarget; when it is null, to a new
    // collection (this one's read-only and reference flags, no duplicates) of the session (this
    // collection's when null), which *ppTarget receives with one reference.
    HRESULT copy(CQESession* session, CQEProperties** ppTarget);
    // Empties the driver collection and appends a record of each property; a property that does
    // not convert is left out.
    static HRESULT toDriverPropertyCollection(IQEProperties* properties,
                                              DbPropertyCollection& collection,
                                              CQESession* session);
    // Replaces the properties by those of the driver records, in order; the first property that
    // cannot be made or converted ends the fill with its failure.
    HRESULT setFromDriverPropertyCollection(const DbPropertyCollection* collection);

    bool canRemove(IQEProperty* element) override;
    void onRemoved(IQEProperty* element) override;
    void clear() override;
    void dependencyDestroyed(QEBase* object) override;

protected:
    CQEProperties() noexcept = default;
    ~CQEProperties() override;

private:
    HRESULT init(CQESession* session, bool readOnlyFlag, bool holdSession,
                 bool allowDuplicatesFlag) noexcept;
    // The first property whose LocalizedName is the text without regard to case; null for
    // none.
    IQEProperty* findByLocalizedName(std::u16string_view text);
    void forgetNonRemovable(IQEProperty* element) noexcept;

    // The COM identities of the properties that may not be removed.
    std::set<IUnknown*> nonRemovableObjects;
};

#endif
