// CQEProperties: a list of properties (of a session, a connection, a table, a property ...),
// looked up by the property's Name. Its creator decides whether it is read-only, whether it
// holds its session with a reference and whether names may repeat; it is a dependent of its
// session, which it forgets when the session goes away. Properties appended as non-removable
// cannot be removed. Its schema "QEProperties" has a row per property.
#ifndef ZXQE_SESSION_QEPROPERTIES_H
#define ZXQE_SESSION_QEPROPERTIES_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeproperties.h"
#include "qecollectionhooks.h"
#include "qeobjectcollectionwithnamelookup.h"

#include <set>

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

    static HRESULT Create(CQEProperties** ppProperties, CQESession* session, bool readOnly,
                          bool holdSession, bool allowDuplicates) noexcept;

    // append; a property that is not removable stays until the collection is emptied.
    virtual HRESULT appendProperty(IQEProperty* property, bool removable);

    // IQEProperties beyond the template: Item and Remove are the template's lookups; the text
    // forms and Flatten belong to the property objects and answer E_NOTIMPL until they are
    // there.
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQEProperty** ppProperty) override;
    HRESULT STDMETHODCALLTYPE Remove(VARIANT index) override;
    HRESULT STDMETHODCALLTYPE ToString(BSTR* pText) override;
    HRESULT STDMETHODCALLTYPE FromString(BSTR text) override;
    HRESULT STDMETHODCALLTYPE Flatten(BSTR parentPropName) override;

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

    // The COM identities of the properties that may not be removed.
    std::set<IUnknown*> nonRemovableObjects;
};

#endif
