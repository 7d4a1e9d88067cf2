// Readers of schema cells from an element's COM getters: text, 32-bit integers, booleans and
// VARIANTs, the text of an object the element refers to, the engine's string readers, and cells
// of an interface only some elements answer. A getter that fails leaves a numeric or
// boolean cell empty and gives an empty text.
#ifndef ZXQE_FRAME_QESCHEMACELLS_H
#define ZXQE_FRAME_QESCHEMACELLS_H

#include "nqlib/swcharstring.h"
#include "qeassert.h"
#include "win/oleauto.h"

#include "atl/comptr.h"

#include <cstdint>
#include <type_traits>

namespace zx::qe {

// The value type a getter hands out through its one out pointer.
template <class M>
struct GetterOf;
template <class C, class V>
struct GetterOf<HRESULT (STDMETHODCALLTYPE C::*)(V*)> {
    using Value = V;
};
// The item type of a collection's Item(VARIANT, out item).
template <class M>
struct ItemOutOf;
template <class C, class V>
struct ItemOutOf<HRESULT (STDMETHODCALLTYPE C::*)(VARIANT, V*)> {
    using Value = V*;
};

// The text a getter hands out; empty when it fails.
template <class T, auto getter>
NQLib500::SWCharString TextOf(T* element) {
    BSTR text = nullptr;
    const HRESULT hr = (element->*getter)(&text);
    NQLib500::SWCharString result(SUCCEEDED(hr) && text
                                      ? std::u16string_view(text, SysStringLen(text))
                                      : std::u16string_view());
    SysFreeString(text);
    return result;
}

// The text of the object that objectGetter hands out; empty when there is none.
template <class T, auto objectGetter, auto textGetter>
NQLib500::SWCharString TextOfObject(T* element) {
    using Object = std::remove_pointer_t<typename GetterOf<decltype(objectGetter)>::Value>;
    CComPtr<Object> object;
    if (FAILED((element->*objectGetter)(&object)) || !object)
        return NQLib500::SWCharString();
    return TextOf<Object, textGetter>(object);
}

// A text cell; takes the BSTR (null counts as empty).
inline HRESULT PutTextCell(VARIANT* value, BSTR text) noexcept {
    if (!text && !(text = SysAllocString(u"")))
        return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = text;
    return S_OK;
}
inline HRESULT PutTextCell(VARIANT* value, const NQLib500::SWCharString& text) noexcept {
    BSTR copy = SysAllocStringLen(text.data(), UINT(text.length()));
    return copy ? PutTextCell(value, copy) : E_OUTOFMEMORY;
}
inline void PutIntCell(VARIANT* value, int32_t number) noexcept {
    value->vt = VT_I4;
    value->lVal = number;
}
inline void PutBoolCell(VARIANT* value, bool flag) noexcept {
    value->vt = VT_BOOL;
    value->boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
}

template <class T, auto getter>
HRESULT TextCell(T* element, uint32_t, VARIANT* value) {
    BSTR text = nullptr;
    if (FAILED((element->*getter)(&text))) {
        SysFreeString(text);
        text = nullptr;
    }
    return PutTextCell(value, text);
}

// A text cell that a failing getter leaves empty (VT_EMPTY); the BSTR the getter gives is taken
// as it is.
template <class T, auto getter>
HRESULT TextOrEmptyCell(T* element, uint32_t, VARIANT* value) {
    BSTR text = nullptr;
    if (FAILED((element->*getter)(&text))) {
        SysFreeString(text);
        return S_OK;
    }
    value->vt = VT_BSTR;
    value->bstrVal = text;
    return S_OK;
}

// A text cell from one of the engine's string readers (qestringreaders.h), which never fail.
template <class T, NQLib500::SWCharString (*reader)(T*)>
HRESULT StringCell(T* element, uint32_t, VARIANT* value) {
    return PutTextCell(value, reader(element));
}

// The string reader's text of the object that objectGetter hands out; empty when there is none.
template <auto objectGetter>
using ObjectOf = std::remove_pointer_t<typename GetterOf<decltype(objectGetter)>::Value>;

template <class T, auto objectGetter, NQLib500::SWCharString (*reader)(ObjectOf<objectGetter>*)>
NQLib500::SWCharString StringOfObject(T* element) {
    CComPtr<ObjectOf<objectGetter>> object;
    if (FAILED((element->*objectGetter)(&object)))
        return NQLib500::SWCharString();
    return reader(object.p);
}

template <class T, auto objectGetter, NQLib500::SWCharString (*reader)(ObjectOf<objectGetter>*)>
HRESULT StringOfObjectCell(T* element, uint32_t, VARIANT* value) {
    return PutTextCell(value, StringOfObject<T, objectGetter, reader>(element));
}

// What a numeric or boolean cell gives when its getter fails: nothing, or a fixed value.
inline constexpr int64_t kLeaveEmpty = INT64_MIN;

template <class T, auto getter, int64_t fallback = kLeaveEmpty>
HRESULT IntCell(T* element, uint32_t, VARIANT* value) {
    typename GetterOf<decltype(getter)>::Value number{};
    if (SUCCEEDED((element->*getter)(&number)))
        PutIntCell(value, int32_t(number));
    else if constexpr (fallback != kLeaveEmpty)
        PutIntCell(value, int32_t(fallback));
    return S_OK;
}

template <class T, auto getter, int64_t fallback = kLeaveEmpty>
HRESULT BoolCell(T* element, uint32_t, VARIANT* value) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    if (SUCCEEDED((element->*getter)(&flag)))
        PutBoolCell(value, flag != VARIANT_FALSE);
    else if constexpr (fallback != kLeaveEmpty)
        PutBoolCell(value, fallback != 0);
    return S_OK;
}

// A copy of a VARIANT property as it is, whatever its type.
template <class T, auto getter>
HRESULT VariantCell(T* element, uint32_t, VARIANT* value) {
    if (FAILED((element->*getter)(value)))
        VariantClear(value);
    return S_OK;
}

// A copy of a VARIANT property; the getter's failure is the cell's.
template <class T, auto getter>
HRESULT VariantOrFailureCell(T* element, uint32_t, VARIANT* value) {
    return (element->*getter)(value);
}

// A cell that only elements answering Interface fill, with that interface's cell; the others
// leave it empty.
template <class T, class Interface, HRESULT (*cell)(Interface*, uint32_t, VARIANT*)>
HRESULT QueriedCell(T* element, uint32_t row, VARIANT* value) {
    CComQIPtr<Interface> queried(element);
    return queried ? cell(queried, row, value) : S_OK;
}

// A cell that stays empty.
template <class T>
HRESULT EmptyCell(T*, uint32_t, VARIANT*) {
    return S_OK;
}

// The text of the object that objectGetter hands out; empty when there is none.
template <class T, auto objectGetter, auto textGetter>
HRESULT TextOfCell(T* element, uint32_t row, VARIANT* value) {
    using Object = std::remove_pointer_t<typename GetterOf<decltype(objectGetter)>::Value>;
    CComPtr<Object> object;
    if (FAILED((element->*objectGetter)(&object)) || !object)
        return PutTextCell(value, BSTR(nullptr));
    return TextCell<Object, textGetter>(object, row, value);
}

// The row's position within its element, counted from 1.
template <class T>
HRESULT OrdinalCell(T*, uint32_t rowNForObject, VARIANT* value) {
    PutIntCell(value, int32_t(rowNForObject + 1));
    return S_OK;
}

// The number of items of the collection that collectionGetter hands out; -1 when it cannot be
// read.
template <class T, auto collectionGetter>
int32_t ItemCount(T* element) {
    using Collection = std::remove_pointer_t<typename GetterOf<decltype(collectionGetter)>::Value>;
    CComPtr<Collection> items;
    LONG count = 0;
    if (!element || FAILED((element->*collectionGetter)(&items)) || !items ||
        FAILED(items->get_Count(&count)))
        return -1;
    return count;
}

// Rows per element: one per item of the collection, at least one; a collection that cannot be
// read gives one row.
template <class T, auto collectionGetter>
uint32_t RowPerItem(T* element) {
    const int32_t count = ItemCount<T, collectionGetter>(element);
    if (count < 0)
        QE_ASSERT(false);
    return count > 1 ? uint32_t(count) : 1;
}

// The Name of the collection's item at the row's position; empty beyond its end.
template <class T, auto collectionGetter>
HRESULT ItemNameCell(T* element, uint32_t rowNForObject, VARIANT* value) {
    using Collection = std::remove_pointer_t<typename GetterOf<decltype(collectionGetter)>::Value>;
    CComPtr<Collection> items;
    LONG nFields = 0;
    if (FAILED((element->*collectionGetter)(&items)) || !items ||
        FAILED(items->get_Count(&nFields)))
        return PutTextCell(value, BSTR(nullptr));
    QE_ASSERT((long)rowNForObject < nFields);
    if (int64_t(rowNForObject) >= int64_t(nFields))
        return PutTextCell(value, BSTR(nullptr));
    VARIANT index;
    index.vt = VT_I4;
    index.lVal = int32_t(rowNForObject);
    using Item = std::remove_pointer_t<
        std::remove_pointer_t<typename ItemOutOf<decltype(&Collection::get_Item)>::Value>>;
    CComPtr<Item> item;
    if (FAILED(items->get_Item(index, &item)) || !item)
        return PutTextCell(value, BSTR(nullptr));
    return TextCell<Item, &Item::get_Name>(item, rowNForObject, value);
}

} // namespace zx::qe

#endif
