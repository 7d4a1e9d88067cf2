// QEObjectCollection<I, T>: an ordered list of element interface pointers (T, position 0 the
// oldest) behind the collection interface I. It implements the collection's COM methods
// (Count, Item by position, _NewEnum, Add, Remove, RemoveAll, BuildSchemaRowset) and the
// internal operations with which the engine fills and empties the collection and with which
// collection classes customise it. A collection class derives from one instance, adds the
// methods of I the template does not have, sets the flags in its initialiser and overrides the
// hooks (canRemove, onRemoved, describeSchema, getRowValue, rowsPerObject).
//
// readOnly refuses Add, Remove and RemoveAll through COM; the internal operations ignore it, so
// the engine fills read-only collections with append. ownsRefs makes the collection hold one
// reference on each element; owners that keep their elements alive otherwise clear it.
//
// B is the engine base (QEBase, or QEWeakSessionBase for a collection that may outlive its
// session); its session owns every error the collection raises. No lock: one caller uses a
// collection at a time.
#ifndef ZXQE_FRAME_QEOBJECTCOLLECTION_H
#define ZXQE_FRAME_QEOBJECTCOLLECTION_H

#include "comidentity.h"
#include "iqeconnection.h"
#include "iqerowset.h"
#include "nqlib/swcharstring.h"
#include "qeassert.h"
#include "qedualbaseimpl.h"
#include "qeenumvariant.h"
#include "qeerrorraise.h"
#include "qesession.h"
#include "variantaccessors.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

// A change refused: the collection is read-only (message 122), or (in name lookup) an element
// of that name is there already.
inline constexpr HRESULT kQECollectionChangeRefused = ZX_HR(0x80049006u);
// An element that may not leave the collection (message 181).
inline constexpr HRESULT kQECollectionCannotRemove = ZX_HR(0x80049009u);

namespace zx::qe {

// Stands in for the interface's own Add where it has none, so that the template can bring
// both its Add and the interface's into scope.
struct NoInterfaceAdd {
    struct Absent {};
    void Add(Absent) = delete;
};

template <class I>
concept HasInterfaceAdd = requires {
    &I::Add;
};

// The position an integer index VARIANT names, as the 32 bits of its value: a negative number
// is a position far beyond any collection, never the first element (which a conversion to an
// unsigned number that fails and answers 0 would make of it).
inline uint32_t PositionOf(const VARIANT& index) noexcept {
    const VARIANT value = VariantViewValue(index);
    switch (value.vt) {
    case VT_I1:
        return uint32_t(int32_t(value.cVal));
    case VT_UI1:
        return value.bVal;
    case VT_I2:
        return uint32_t(int32_t(value.iVal));
    case VT_UI2:
        return value.uiVal;
    case VT_I4:
    case VT_INT:
        return uint32_t(value.lVal);
    case VT_UI4:
    case VT_UINT:
        return value.ulVal;
    case VT_I8:
    case VT_UI8:
        return uint32_t(value.ullVal);
    default:
        return VariantGetULong(index);
    }
}

} // namespace zx::qe

template <class I, class T, class B>
class CQESchemaRowset;

template <class I, class T, class B = QEBase>
requires std::derived_from<T, IDispatch>
class QEObjectCollection : public QEDualBaseImpl<I, B>, public zx::qe::NoInterfaceAdd {
public:
    static constexpr uint32_t kReadOnlyMessage = 122;
    static constexpr uint32_t kCannotRemoveMessage = 181;

    // The interface's own Item, and its own Add when it has one with other arguments.
    using I::get_Item;
    using AddSource = std::conditional_t<zx::qe::HasInterfaceAdd<I>, I, zx::qe::NoInterfaceAdd>;
    using AddSource::Add;

    // Initialisers: the session with a reference on it, writable or read-only.
    HRESULT init(CQESession* session) noexcept {
        this->setQESession(session, true);
        readOnly = false;
        return S_OK;
    }
    HRESULT initReadOnly(CQESession* session) noexcept {
        this->setQESession(session, true);
        readOnly = true;
        return S_OK;
    }

    void setReadOnly(bool value) noexcept { readOnly = value; }
    bool isReadOnly() const noexcept { return readOnly; }
    void setOwnsRefs(bool value) noexcept { ownsRefs = value; }
    bool getOwnsRefs() const noexcept { return ownsRefs; }
    size_t size() const noexcept { return items.size(); }
    T* at(size_t position) const noexcept { return items[position]; }

    // ---- COM methods ----------------------------------------------------------------------

    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) {
        if (!pCount)
            return E_POINTER;
        *pCount = LONG(items.size());
        return S_OK;
    }

    // By zero-based position; DISP_E_BADINDEX (out pointer untouched) outside the list.
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, T** ppItem) {
        if (!ppItem)
            return E_POINTER;
        if (index < 0 || size_t(index) >= items.size())
            return DISP_E_BADINDEX;
        *ppItem = addRef(items[size_t(index)]);
        return S_OK;
    }

    // A snapshot enumerator of the elements.
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        return QEEnumVariant::Create(items, ppEnum);
    }

    virtual HRESULT STDMETHODCALLTYPE Add(T* element) {
        if (readOnly)
            return refuseReadOnly("qecollection:Add");
        if (!element)
            return E_POINTER;
        return insert(element);
    }

    // By position (an integer, read as unsigned) or by the element itself.
    virtual HRESULT STDMETHODCALLTYPE Remove(VARIANT index) {
        if (readOnly)
            return refuseReadOnly("qecollection:Remove");
        if (VariantIsInteger(index))
            return removeAt(zx::qe::PositionOf(index));
        if (VariantIsObject(index))
            return removeObject(VariantGetInterface(index));
        return E_INVALIDARG;
    }

    virtual HRESULT STDMETHODCALLTYPE RemoveAll() {
        if (readOnly)
            return refuseReadOnly("qecollection:RemoveAll");
        clear();
        return S_OK;
    }

    // The collection as a read-only rowset (CQESchemaRowset) of the connection, which must be
    // one of the collection's session, with one reference for the caller. E_UNEXPECTED for
    // another connection (or when the collection's session is gone), the failure of
    // describeSchema (E_NOTIMPL: the class has no schema) or of the rowset's initialisation.
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) {
        if (!pConnection || !ppRowset)
            return E_POINTER;
        *ppRowset = nullptr;
        CQESession* session = this->getQESession();
        CQEConnection* connection = session ? session->findConnection(pConnection) : nullptr;
        if (!connection) {
            QE_ASSERT(false);
            return E_UNEXPECTED;
        }
        CQESchemaRowset<I, T, B>* rowset = nullptr;
        const HRESULT hr = CQESchemaRowset<I, T, B>::Create(&rowset, session, connection, this);
        if (FAILED(hr))
            return hr;
        IQERowset* face = rowset->rowsetFace();
        face->AddRef();
        *ppRowset = face;
        return S_OK;
    }

    // ---- Internal operations (they do not look at readOnly) -------------------------------

    // Takes every element out: onRemoved for each, then its reference released.
    virtual void clear() {
        std::vector<T*> removed;
        removed.swap(items);
        for (T* element : removed) {
            if (element) {
                onRemoved(element);
                releaseOwned(element);
            }
        }
    }

    // Add without the read-only test.
    virtual HRESULT append(T* element) {
        if (!element)
            return E_POINTER;
        return insert(element);
    }

    // Removes the first element that is the same COM object.
    virtual HRESULT removeObject(IUnknown* element) {
        const size_t position = find(element);
        if (position == npos)
            return DISP_E_BADINDEX;
        return removeFound(position);
    }

    virtual HRESULT removeAt(uint32_t position) {
        if (position >= items.size())
            return DISP_E_BADINDEX;
        return removeFound(position);
    }

    // The table name, column names and column types of the collection as a rowset.
    virtual HRESULT describeSchema(NQLib500::SWCharString& /*tableName*/,
                                   std::vector<NQLib500::SWCharString>& /*fieldNames*/,
                                   std::vector<QEValueTypeEnum>& /*fieldTypes*/) {
        return E_NOTIMPL;
    }
    // One cell: column from 1, row of the element from 0; the VARIANT arrives empty.
    virtual HRESULT getRowValue(T* /*element*/, uint32_t /*column*/, uint32_t /*rowNForObject*/,
                                VARIANT* /*value*/) {
        return E_NOTIMPL;
    }
    virtual uint32_t rowsPerObject(T* /*element*/) { return 1; }
    // Whether the element may leave through Remove, removeObject or removeAt (clear does not
    // ask).
    virtual bool canRemove(T* /*element*/) { return true; }
    // After a non-null element left the list, before its reference is released.
    virtual void onRemoved(T* /*element*/) {}

protected:
    static constexpr size_t npos = size_t(-1);

    QEObjectCollection() noexcept = default;
    // Empties the list as clear does, but with this template's own hooks: the class's part is
    // gone already.
    ~QEObjectCollection() {
        for (T* element : items) {
            if (element)
                releaseOwned(element);
        }
    }

    HRESULT refuseReadOnly(const char* source) noexcept {
        return SetQEError(source, 0, kQECollectionChangeRefused, kReadOnlyMessage,
                          this->getQESession());
    }

    // The position of the first element that is the same COM object; npos for none or null.
    size_t find(IUnknown* element) const noexcept {
        if (!element)
            return npos;
        for (size_t i = 0; i < items.size(); ++i) {
            if (IsSameObject(items[i], element))
                return i;
        }
        return npos;
    }

    // Appends, with a reference when owning.
    HRESULT insert(T* element) noexcept {
        try {
            items.push_back(element);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (ownsRefs && element)
            element->AddRef();
        return S_OK;
    }

    // Asks canRemove, then takes the element at the position out.
    HRESULT removeFound(size_t position) {
        T* element = items[position];
        if (!canRemove(element))
            return refuseRemoval();
        takeOut(position);
        finishRemoval(element);
        return S_OK;
    }

    HRESULT refuseRemoval() noexcept {
        return SetQEError("qecollection:removeObject", 0, kQECollectionCannotRemove,
                          kCannotRemoveMessage, this->getQESession());
    }

    // Erases the position; the later elements move up by one.
    void takeOut(size_t position) noexcept {
        items.erase(items.begin() + std::ptrdiff_t(position));
    }

    // onRemoved and the release of a non-null element that has left the list.
    void finishRemoval(T* element) {
        if (element) {
            onRemoved(element);
            releaseOwned(element);
        }
    }

    void releaseOwned(T* element) noexcept {
        if (ownsRefs)
            element->Release();
    }

    static T* addRef(T* element) noexcept {
        if (element)
            element->AddRef();
        return element;
    }

    std::vector<T*> items;
    bool readOnly = false;
    bool ownsRefs = true;
};

// The schema rowset's template, whose Create BuildSchemaRowset calls.
#include "qeschemarowset.h"

#endif
