// CQECompositeRowset: creation, the rowset's own members and the internal operations of the
// rowset base. The reading of the tree is in qecompositerowsettree.cpp.
#include "qecompositerowset.h"

#include "qeassert.h"
#include "qeerrorraise.h"
#include "qeparametervalues.h"
#include "qerowsetcolumn.h"
#include "qerowsetcolumns.h"
#include "qetable.h"

#include "atl/comobject.h"
#include "atl/comvariant.h"
#include "iqeparameter.h"
#include "win/oleauto.h"

#include <new>

using NQLib500::SWCharString;

// The map's keys and child lists are bare pointers into the tree that the root keeps alive, so the
// map is emptied before the root's reference is given up. Both releases allow for null, because
// init may have failed or the output values may never have been asked for.
CQECompositeRowset::~CQECompositeRowset() {
    VariantClear(&clientBindingInfo);
    rowsetInfoMap.clear();
    if (outputParameterValues)
        outputParameterValues->Release();
    if (rootRowset)
        rootRowset->Release();
}

// rowsetTables holds no references, so each table is told to drop its pointer to this rowset while
// that pointer is still valid. Clearing the list afterwards means a second call detaches nothing
// twice.
void CQECompositeRowset::prepareForDeletion() {
    CQERowsetBase::prepareForDeletion();
    for (CQETable* table : rowsetTables)
        table->detachRowset(rowsetFace());
    rowsetTables.clear();
}

HRESULT CQECompositeRowset::raise(HRESULT hr, uint32_t messageId, int32_t line) const noexcept {
    return SetQEError(kSourceFile, line, hr, messageId, getQESession());
}

// ---- Creation -----------------------------------------------------------------------------

HRESULT CQECompositeRowset::CreateInstance(CQECompositeRowset** ppRowset, CQESession* session,
                                           IQERowset* root, bool caseSensitive) noexcept {
    if (!ppRowset)
        return E_POINTER;
    *ppRowset = nullptr;
    CComObject<CQECompositeRowset>* made = nullptr;
    HRESULT hr = CComObject<CQECompositeRowset>::CreateInstance(&made);
    if (FAILED(hr) || !made)
        return E_OUTOFMEMORY;
    // A CComObject starts with a count of zero. This reference lets the Release on the failure
    // path delete the object, and on success it becomes the caller's reference.
    made->AddRef();
    // The function is noexcept, so an allocation failure escaping from init would end the process;
    // it is turned into a result code here.
    try {
        hr = made->init(session, root, caseSensitive);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    *ppRowset = made;
    return S_OK;
}

HRESULT CQECompositeRowset::init(CQESession* session, IQERowset* root, bool caseSensitiveFlag) {
    const HRESULT hr = setQESession(session, true);
    if (FAILED(hr))
        return hr;
    // The new root is referenced before the old one is released, so passing the same rowset again
    // cannot destroy it in between.
    if (root)
        root->AddRef();
    if (rootRowset)
        rootRowset->Release();
    rootRowset = root;
    caseSensitive = caseSensitiveFlag;
    // These two flags work as a pair: useNullRecord turns the passing of binding infos off when a
    // child is found empty while no rowset of the tree has been positioned yet, and openChild sets
    // the second flag.
    passBindingToChildren = true;
    anyRowsetPositioned = false;
    return S_OK;
}

// ---- Internal operations ------------------------------------------------------------------

HRESULT CQECompositeRowset::fetchColumnValue(CQERowsetColumn*, VARIANT*) {
    // The values come from the columns of the rowsets of the tree, never from here.
    QE_ASSERT(false);
    return E_UNEXPECTED;
}

HRESULT CQECompositeRowset::closeRowset() {
    return rootRowset ? rootRowset->Close() : S_OK;
}

// The root is opened like a child without a parent, so openChild also positions everything below
// it and moves on past root rows that an empty inner-joined child rejects. S_FALSE means that no
// combination exists.
HRESULT CQECompositeRowset::readFirstRecord() {
    if (!rootRowset)
        return raise(E_FAIL, 0, __LINE__);
    // The root always receives the binding infos before its first read.
    return openChild(rootRowset, true, false);
}

// Asking for the children first makes the root move only when the combinations under its current
// row are used up. With one linked child of three rows, the first read shows root row 1 with child
// row 1, two moves show child rows 2 and 3, and the third takes the root to row 2 and opens the
// child again.
HRESULT CQECompositeRowset::readNextRecord(bool moveForward) {
    QE_ASSERT(moveForward);
    if (!rootRowset)
        return raise(E_FAIL, 0, __LINE__);
    return advanceRowset(rootRowset, true, false);
}

HRESULT CQECompositeRowset::readLastRecord() {
    QE_ASSERT(false);
    return raise(E_NOTIMPL, 0, __LINE__);
}

HRESULT CQECompositeRowset::getBookmark(VARIANT*) {
    return E_NOTIMPL;
}

HRESULT CQECompositeRowset::moveToBookmark(const VARIANT&) {
    return E_NOTIMPL;
}

// Without a root both BOF and EOF are true, as for an empty rowset. The null test must stay ahead
// of isFlagSet, which calls through the pointer.
bool CQECompositeRowset::isBOF() {
    return CQERowsetBase::isBOF() || !rootRowset || isFlagSet(rootRowset, &IQERowset::get_BOF);
}

// Only the root's end counts: a child runs out once its rows under one parent row are used up,
// while the composite may still have rows to show.
bool CQECompositeRowset::isEOF() {
    return CQERowsetBase::isEOF() || !rootRowset || isFlagSet(rootRowset, &IQERowset::get_EOF);
}

HRESULT CQECompositeRowset::fireWillMove(QEMoveTypeEnum moveType) {
    // The sinks' answer to useDefault is not used.
    VARIANT_BOOL useDefault = VARIANT_TRUE;
    const HRESULT hr = Fire_WillMove(rowsetFace(), moveType, &useDefault);
    QE_ASSERT(SUCCEEDED(hr));
    return hr;
}

HRESULT CQECompositeRowset::fireMoveComplete(QEMoveTypeEnum moveType, bool succeeded) {
    const HRESULT hr = Fire_MoveComplete(rowsetFace(), moveType,
                                         succeeded ? QEEventStatus_Ok : QEEventStatus_Error);
    QE_ASSERT(SUCCEEDED(hr));
    return hr;
}

// VariantCopy frees the previous value and makes a copy that this object owns until the destructor
// clears it. The rowsets receive it later, when openChild opens them.
HRESULT CQECompositeRowset::setClientBindingInfo(const VARIANT& bindingInfo) {
    return VariantCopy(&clientBindingInfo, &bindingInfo);
}

// ---- IQERowset ----------------------------------------------------------------------------

HRESULT CQECompositeRowset::Cancel() {
    return S_OK;
}

HRESULT CQECompositeRowset::get_State(QERowsetStateEnum* pState) {
    if (!pState)
        return raise(E_POINTER, 0, __LINE__);
    if (!rootRowset) {
        *pState = QERowsetClosed;
        return S_OK;
    }
    return rootRowset->get_State(pState);
}

// The columns are gathered depth first, the root's own ones leading. A root with 3 columns and
// children with 2 and 4 fills positions 0 to 2, 3 to 4 and 5 to 8 of the list. Equal names are not
// merged, and each call makes a new collection.
HRESULT CQECompositeRowset::get_Columns(IQERowsetColumns** ppColumns) {
    if (!ppColumns)
        return raise(E_POINTER, 0, __LINE__);
    *ppColumns = nullptr;
    std::vector<IQERowset*> rowsets;
    collectTree(rootRowset, rowsets);
    std::vector<CQERowsetColumn*> columns;
    for (IQERowset* rowset : rowsets) {
        CComPtr<IQERowsetColumns> own;
        HRESULT hr = rowset->get_Columns(&own);
        if (FAILED(hr))
            return hr;
        if (!own)
            return raise(E_FAIL, 0, __LINE__);
        LONG count = 0;
        hr = own->get_Count(&count);
        if (FAILED(hr))
            return hr;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQERowsetColumn> item;
            hr = own->get_Item(CComVariant(int32_t(i)), &item);
            if (FAILED(hr))
                return hr;
            // The collection lists the columns without references: each belongs to its
            // rowset, which the new collection keeps alive through this one.
            auto* column = dynamic_cast<CQERowsetColumn*>(item.p);
            if (!column)
                return raise(E_UNEXPECTED, 0, __LINE__);
            columns.push_back(column);
        }
    }
    CQERowsetColumns* collection = nullptr;
    const HRESULT hr =
        CQERowsetColumns::CreateInstance(&collection, getQESession(), columns, rowsetFace());
    if (FAILED(hr))
        return hr;
    if (!collection)
        return raise(E_FAIL, 0, __LINE__);
    *ppColumns = collection;
    return S_OK;
}

// The values are merged on the first successful call and kept, so later calls return the same
// object without asking the rowsets again.
HRESULT CQECompositeRowset::get_ParameterOutputValues(IQEParameterValues** ppParameterValues) {
    if (!ppParameterValues)
        return raise(E_POINTER, 0, __LINE__);
    *ppParameterValues = nullptr;
    if (!outputParameterValues) {
        CQEParameterValues* made = nullptr;
        HRESULT hr = CQEParameterValues::CreateInstance(&made, getQESession());
        if (FAILED(hr))
            return hr;
        CComPtr<IQEParameterValues> merged;
        // Attach takes over the creation reference, so every early return below frees the
        // half-filled collection.
        merged.Attach(made);
        std::vector<IQERowset*> rowsets;
        collectTree(rootRowset, rowsets);
        // A parameter that several rowsets give keeps the value of the last one.
        for (IQERowset* rowset : rowsets) {
            CComPtr<IQEParameterValues> own;
            hr = rowset->get_ParameterOutputValues(&own);
            if (FAILED(hr))
                return hr;
            LONG count = 0;
            if (own)
                hr = own->get_Count(&count);
            // A rowset without a collection leaves count at 0 and skips the loop. A failure inside
            // ends the loop through its condition and is returned just after it.
            for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
                CComPtr<IQEParameter> parameter;
                CComVariant value;
                hr = own->GetNthParameter(i, &parameter);
                if (SUCCEEDED(hr))
                    hr = own->get_Value(CComVariant(int32_t(i)), &value);
                if (SUCCEEDED(hr))
                    hr = merged->Add(parameter, value);
            }
            if (FAILED(hr))
                return hr;
        }
        // The member is set only after a complete merge, so a failed call leaves it null and the
        // next one starts again.
        outputParameterValues = merged.Detach();
    }
    if (!outputParameterValues)
        return raise(E_UNEXPECTED, 0, __LINE__);
    // The member keeps its own reference; this one is the caller's.
    outputParameterValues->AddRef();
    *ppParameterValues = outputParameterValues;
    return S_OK;
}

HRESULT CQECompositeRowset::get_Name(BSTR* pName) {
    if (!pName)
        return raise(E_POINTER, 0, __LINE__);
    *pName = nullptr;
    if (rootRowset)
        return rootRowset->get_Name(pName);
    *pName = SysAllocString(u"");
    return *pName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQECompositeRowset::put_Name(BSTR) {
    return raise(E_NOTIMPL, 0, __LINE__);
}

HRESULT CQECompositeRowset::BuildTableForRowset(IQETable** ppTable) {
    if (!ppTable)
        return E_POINTER;
    *ppTable = nullptr;
    try {
        // Room is made before the table exists, so the push_back below cannot throw and leave a
        // table that prepareForDeletion would not detach.
        rowsetTables.reserve(rowsetTables.size() + 1);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // A new table on every call, made from the composite's columns.
    CQETable* table = nullptr;
    const HRESULT hr = CQETable::CreateForRowset(&table, getQESession(), nullptr, rowsetFace(),
                                                 SWCharString(), nullptr);
    if (FAILED(hr))
        return hr;
    if (!table)
        return raise(E_FAIL, 0, __LINE__);
    rowsetTables.push_back(table);
    addChild(table);
    IQETable* face = table;
    face->AddRef();
    *ppTable = face;
    return S_OK;
}
