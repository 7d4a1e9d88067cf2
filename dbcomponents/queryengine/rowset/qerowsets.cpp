/*
 * Creates the collection of child rowsets and finds an item in it, by a linear search for string
 * indexes and through the base collection for integer ones.
 */
#include "qerowsets.h"

#include "qerowsetbase.h"

#include "atl/comobject.h"

namespace {

constexpr const char* kSourceFile = "QERowsets";

// The integer kinds an index may be given as.
bool isIndexNumber(VARTYPE vt) noexcept {
    // VT_I2 and VT_I4 are numbered apart from the other integer types, which run without a gap
    // from VT_I1 to VT_UINT.
    return vt == VT_I2 || vt == VT_I4 || (vt >= VT_I1 && vt <= VT_UINT);
}

} // namespace

HRESULT CQERowsets::CreateInstance(CQERowsets** ppRowsets, CQESession* session) noexcept {
    if (!ppRowsets)
        return E_POINTER;
    *ppRowsets = nullptr;
    CComObject<CQERowsets>* rowsets = nullptr;
    const HRESULT hr = CComObject<CQERowsets>::CreateInstance(&rowsets);
    if (FAILED(hr))
        return SetQEError(kSourceFile, 100, E_OUTOFMEMORY, 0, session);
    // A new CComObject starts with a count of zero, so the caller's reference is taken before init
    // can add and release one.
    rowsets->AddRef();
    rowsets->init(session);
    *ppRowsets = rowsets;
    return S_OK;
}

HRESULT CQERowsets::get_Item(VARIANT index, IQERowset** ppRowset) {
    if (!ppRowset)
        return E_POINTER;
    *ppRowset = nullptr;
    if (VariantIsString(index)) {
        const std::u16string_view name = VariantGetStringView(index);
        for (IQERowset* rowset : items) {
            if (rowset && CQERowsetBase::GetRowsetName(rowset).equalsNoCase(name)) {
                *ppRowset = addRef(rowset);
                return S_OK;
            }
        }
        return SetQEError(kSourceFile, 90, DISP_E_BADINDEX, 0, getQESession());
    }
    if (isIndexNumber(VariantGetType(index)))
        return QEObjectCollection::get_Item(LONG(zx::qe::PositionOf(index)), ppRowset);
    return SetQEError(kSourceFile, 88, E_INVALIDARG, 0, getQESession());
}
