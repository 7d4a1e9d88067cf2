// CQESchemaRowset<I, T, B>: an engine collection (QEObjectCollection<I, T, B>) shown as a
// read-only, forward-only rowset, so that a client can read a whole collection by walking one
// rowset. Its rows are the collection's elements, each giving as many rows as the collection's
// rowsPerObject says; its columns are those of the collection's describeSchema, and every cell
// comes from the collection's getRowValue when a column first reads it for the current row.
//
// A walk runs over the snapshot that the collection's _NewEnum gives when the first row is
// read: elements added or removed afterwards appear at the next MoveFirst. The rowset is open
// while it has a walk; Close drops it and MoveFirst starts a new one. It holds references on
// its session, its connection and the collection.
#ifndef ZXQE_FRAME_QESCHEMAROWSET_H
#define ZXQE_FRAME_QESCHEMAROWSET_H

#include "collectioniter.h"
#include "qeassert.h"
#include "qeobjectcollection.h"
#include "qerowsetcolumn.h"
#include "qeschemarowsetbase.h"

#include "atl/atlexception.h"
#include "win/variant.h"

#include <memory>
#include <new>
#include <vector>

template <class I, class T, class B>
class CQESchemaRowset : public CQESchemaRowsetBase {
public:
    using Collection = QEObjectCollection<I, T, B>;

    // A new rowset over the collection, standing on its first row (no event fired), with no
    // reference held for the caller. A failed initialisation leaves nothing behind: the
    // rowset, its table and its columns are deleted.
    static HRESULT Create(CQESchemaRowset** ppRowset, CQESession* session,
                          CQEConnection* connection, Collection* collection) noexcept {
        if (!ppRowset)
            return E_POINTER;
        *ppRowset = nullptr;
        CComObject<CQESchemaRowset>* rowset = nullptr;
        if (FAILED(CComObject<CQESchemaRowset>::CreateInstance(&rowset)))
            return E_OUTOFMEMORY;
        // References taken and dropped during the initialisation cannot end the rowset; the
        // temporary one is dropped without the last-release handling.
        rowset->InternalAddRef();
        HRESULT hr;
        try {
            hr = rowset->Init(session, connection, collection);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        rowset->InternalRelease();
        if (FAILED(hr)) {
            dispose(rowset);
            return hr;
        }
        *ppRowset = rowset;
        return S_OK;
    }

    // IQERowset
    HRESULT STDMETHODCALLTYPE get_State(QERowsetStateEnum* pState) override {
        if (!pState)
            return E_POINTER;
        *pState = collIter ? QERowsetOpen : QERowsetClosed;
        return S_OK;
    }

    // The internal operations that depend on the collection.
    HRESULT fetchColumnValue(CQERowsetColumn* column, VARIANT* value) override {
        QE_ASSERT(coll != NULL);
        // A closed rowset has no walk and no element to ask.
        if (!collIter)
            return raise(kClosedRowset, kClosedRowsetMessage, __LINE__);
        QE_ASSERT(rowNForCurrentObject < nRowsForCurrentObject);
        QE_ASSERT(V_VT(value) == VT_EMPTY);
        const uintptr_t ordinal = column->getBindingHandle();
        if (ordinal == 0)
            return S_OK;
        // After the last row there is no element: the collection answers a null one.
        T* obj = collIter->current();
        QE_ASSERT(obj != NULL);
        try {
            const HRESULT hr =
                coll->getRowValue(obj, uint32_t(ordinal), rowNForCurrentObject, value);
            return FAILED(hr) ? hr : S_OK;
        } catch (const CAtlException&) {
            VariantClear(value);
            return S_OK;
        } catch (const std::bad_alloc&) {
            VariantClear(value);
            return E_OUTOFMEMORY;
        }
    }

    HRESULT closeRowset() override {
        collIter.reset();
        return S_OK;
    }

    HRESULT readFirstRecord() override {
        invalidateRecord();
        collIter.reset();
        try {
            collIter = std::make_unique<CollectionIter<T>>(coll);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const CAtlException& e) {
            return e;
        }
        T* first = collIter->current();
        lookupFoundNoRows = first == nullptr;
        position = first ? 1 : ROW_POS_BEFORE_FIRST;
        enterElement(first);
        return S_OK;
    }

    HRESULT readNextRecord(bool moveForward) override {
        QE_ASSERT(moveForward);
        if (!collIter || !collIter->current()) {
            QE_ASSERT(false);
            return E_UNEXPECTED;
        }
        invalidateRecord();
        ++rowNForCurrentObject;
        ++position;
        if (rowNForCurrentObject >= nRowsForCurrentObject) {
            collIter->next();
            enterElement(collIter->current());
        }
        return S_OK;
    }

    bool isBOF() override { return CQERowsetBase::isBOF() || !collIter; }
    bool isEOF() override { return CQERowsetBase::isEOF() || !collIter || !collIter->current(); }

    void prepareForDeletion() override {
        detachRowsetTable();
        CQERowsetBase::prepareForDeletion();
        collIter.reset();
        releaseCollection();
        releaseConnectionAndColumns();
    }

protected:
    CQESchemaRowset() noexcept = default;
    ~CQESchemaRowset() override { releaseCollection(); }

private:
    HRESULT Init(CQESession* session, CQEConnection* owner, Collection* collection) {
        bind(session, owner);
        if (!collection)
            return E_INVALIDARG;
        static_cast<I*>(collection)->AddRef();
        coll = collection;
        NQLib500::SWCharString schemaTableName;
        std::vector<NQLib500::SWCharString> fieldNames;
        std::vector<QEValueTypeEnum> fieldTypes;
        QE_ASSERT(coll != NULL);
        HRESULT hr = coll->describeSchema(schemaTableName, fieldNames, fieldTypes);
        if (FAILED(hr))
            return hr;
        hr = buildSchemaTable(schemaTableName, fieldNames, fieldTypes);
        if (FAILED(hr))
            return hr;
        QE_ASSERT(rowsetTable != NULL);
        hr = addColumns();
        if (FAILED(hr))
            return hr;
        // Asked again: the two descriptions give the same names in the same order.
        std::vector<NQLib500::SWCharString> mappedNames;
        std::vector<QEValueTypeEnum> mappedTypes;
        hr = coll->describeSchema(schemaTableName, mappedNames, mappedTypes);
        if (FAILED(hr))
            return hr;
        hr = mapColumnsToSchema(mappedNames);
        if (FAILED(hr))
            return hr;
        // The new rowset stands on its first row without WillMove or MoveComplete; a walk that
        // cannot be made leaves it closed.
        readFirstRecord();
        return S_OK;
    }

    // The element whose rows come next (null after the last): its first row.
    void enterElement(T* element) {
        rowNForCurrentObject = 0;
        nRowsForCurrentObject = 0;
        if (element) {
            nRowsForCurrentObject = coll->rowsPerObject(element);
            QE_ASSERT(nRowsForCurrentObject >= 1);
        }
    }

    void releaseCollection() noexcept {
        if (Collection* held = coll) {
            coll = nullptr;
            static_cast<I*>(held)->Release();
        }
    }

    // One reference.
    Collection* coll = nullptr;
    // Present exactly while the rowset is open.
    std::unique_ptr<CollectionIter<T>> collIter;
};

#endif
