/*
 * Looks up a rowset's columns through the base collection first and then through two maps of its
 * own, one keyed by the field's Name and one by the field object. CreateInstance makes the
 * collection and init fills the base list and both maps in one pass, so they share the same
 * uncounted column pointers. Those pointers stay good only while the rowset lives, which the
 * optional owner reference ensures. The schema table at the top supplies the name and the cells of
 * each row.
 */
#include "qerowsetcolumns.h"

#include "qeassert.h"
#include "qerowsetcolumn.h"
#include "qeschemacells.h"
#include "qestringreaders.h"

#include "atl/comobject.h"
#include "atl/comptr.h"
#include "win/oleauto.h"

#include <new>

using NQLib500::SWCharString;
using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QERowsetColumns";
using C = IQERowsetColumn;

constexpr QESchemaColumn<C> kColumns[] = {
    {u"FieldName", QEStringValue, StringOfObjectCell<C, &C::get_Field, &GetFullNameString>},
    // The column's value as it is; a value that cannot be read fails the cell.
    {u"Value", QEStringValue, VariantOrFailureCell<C, &C::get_Value>},
};

} // namespace

const QESchemaTable<IQERowsetColumn> kQERowsetColumnsTable = {
    kSourceFile,
    u"QERowsetColumns",
    kColumns,
    nullptr,
    StringOfObject<C, &C::get_Field, &GetFullNameString>,
    true};

CQERowsetColumns::~CQERowsetColumns() {
    // The member is cleared before the release, because dropping the last reference may destroy
    // the rowset and its columns with it.
    if (IUnknown* owner = keptOwner) {
        keptOwner = nullptr;
        owner->Release();
    }
}

HRESULT CQERowsetColumns::CreateInstance(CQERowsetColumns** ppColumns, CQESession* session,
                                         std::span<CQERowsetColumn* const> columns,
                                         IUnknown* owner) noexcept {
    if (!ppColumns)
        return E_POINTER;
    *ppColumns = nullptr;
    CComObject<CQERowsetColumns>* created = nullptr;
    if (FAILED(CComObject<CQERowsetColumns>::CreateInstance(&created)))
        return SetQEError(kSourceFile, 138, E_OUTOFMEMORY, 0, session);
    created->AddRef();
    const HRESULT hr = created->init(session, columns, owner);
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *ppColumns = created;
    return S_OK;
}

HRESULT CQERowsetColumns::init(CQESession* session, std::span<CQERowsetColumn* const> columns,
                               IUnknown* owner) noexcept {
    Base::init(session, true, false);
    // Must come before the first append, so that the list treats the column pointers as borrowed
    // and gives back no reference it never took.
    ownsRefs = false;
    if (owner) {
        owner->AddRef();
        keptOwner = owner;
    }
    try {
        for (CQERowsetColumn* column : columns) {
            QE_ASSERT(column != NULL);
            if (!column)
                continue;
            IQERowsetColumn* element = column;
            HRESULT hr = append(element);
            if (FAILED(hr))
                return hr;
            IQEField* field = column->getField();
            QE_ASSERT(field != NULL);
            if (!field)
                continue;
            // The key is trimmed and lower-cased, so a Name of " City " is stored as "city".
            // emplace leaves an existing entry alone: when two fields share a Name, the first
            // column in order answers for it. A field with an empty Name is reachable only in the
            // other ways.
            SWCharString key = GetNameString(field);
            key.trim();
            key.toLower();
            if (!key.isEmpty())
                fieldNameMap.emplace(std::move(key), element);
            fieldMap.emplace(field, element);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CQERowsetColumns::get_Item(VARIANT index, IQERowsetColumn** ppColumn) {
    if (!ppColumn)
        return E_POINTER;
    // The base's own lookups take precedence; the maps are consulted only after they fail, so a
    // FullName match wins over a plain Name match.
    const HRESULT hr = Base::get_Item(index, ppColumn);
    if (SUCCEEDED(hr))
        return hr;
    if (VariantIsObject(index)) {
        CComQIPtr<IQEField> field(VariantGetInterface(index));
        if (!field)
            return SetQEError(kSourceFile, 78, E_INVALIDARG, 0, getQESession());
        const auto found = fieldMap.find(field);
        if (found == fieldMap.end())
            return SetQEError(kSourceFile, 85, DISP_E_BADINDEX, 0, getQESession());
        *ppColumn = addRef(found->second);
        return S_OK;
    }
    if (VariantIsString(index)) {
        try {
            const auto found = fieldNameMap.find(normalize(VariantGetString(index)));
            if (found == fieldNameMap.end())
                return SetQEError(kSourceFile, 102, DISP_E_BADINDEX, 0, getQESession());
            *ppColumn = addRef(found->second);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    // An index that is neither object nor string, such as a position out of range, keeps the
    // base's error.
    return hr;
}
