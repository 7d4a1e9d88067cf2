// The deep copy of a selection tree, with the optional mapping of its fields, and the mapping
// of the fields inside a field range's value.
#include "iqefields.h"
#include "iqerangevalue.h"
#include "iqesession.h"
#include "qeenumnumber.h"
#include "qeerrorraise.h"
#include "qerangeinfonode.h"
#include "qerangevalue.h"
#include "qesession.h"
#include "rangeinfotree.h"
#include "safearrayiter.h"
#include "variantaccessors.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/safearray.h"

namespace {

constexpr const char* kSourceFile = "QERangeInfoNode";

// The one field that stands for `field`; E_FAIL unless the mapper gives exactly one.
HRESULT onlyMappedField(IQEFields* mapped, CComPtr<IQEField>& field, CQESession* session) {
    LONG count = 0;
    if (!mapped || FAILED(mapped->get_Count(&count)) || count != 1)
        return SetQEError(kSourceFile, 0, E_FAIL, 0, session);
    if (FAILED(mapped->get_Item(CComVariant(int32_t(0)), &field)) || !field)
        return SetQEError(kSourceFile, 0, E_FAIL, 0, session);
    return S_OK;
}

// Copies a tree node by node, from copy to children and back to copy for each child, with
// fieldRange handling the leaves. A null mapper_ means a plain copy. Both pointers are borrowed
// for the duration of the call.
class TreeCopy {
public:
    TreeCopy(CQESession* session, QEFieldMapper* mapper) noexcept
        : session_(session), mapper_(mapper) {}

    // made is set only on success, so a subtree that fails part way is released with the local
    // node.
    HRESULT copy(IQERangeInfoNode* source, CComPtr<IQERangeInfoNode>& made, int depth) {
        CComPtr<IQERangeInfoNode> node;
        HRESULT hr = session_->CreateRangeInfoNode(&node);
        if (SUCCEEDED(hr) && !node)
            hr = E_FAIL;
        if (FAILED(hr))
            return hr;
        int32_t type = QERange_AndNode;
        // A source whose type cannot be read is copied as an And node, children included, instead
        // of ending the copy.
        if (FAILED(GetEnumNumber(*source, &IQERangeInfoNode::get_NodeType, type)))
            type = QERange_AndNode;
        if (HRESULT put = node->put_NodeType(QERangeNodeTypeEnum(type)); FAILED(put))
            return put;
        // The test relies on the And and field range types being the two ends of the accepted enum
        // values. The root has depth 1, so a node at exactly kRangeInfoTreeMaxDepth is still
        // copied and its child is refused; this bounds the recursion.
        if (type < QERange_AndNode || type > QERange_FieldRangeNode ||
            depth > kRangeInfoTreeMaxDepth)
            return SetQEError(kSourceFile, 0, E_INVALIDARG, 0, session_);
        hr = type == QERange_FieldRangeNode ? fieldRange(*source, *node)
                                            : children(*source, *node, depth);
        if (SUCCEEDED(hr))
            made = std::move(node);
        return hr;
    }

private:
    // Children are copied in their order, and the first failure ends the copy of the whole tree.
    HRESULT children(IQERangeInfoNode& source, IQERangeInfoNode& node, int depth) {
        CComPtr<IQERangeInfoNodes> from;
        CComPtr<IQERangeInfoNodes> to;
        LONG count = 0;
        HRESULT hr = source.get_ChildNodes(&from);
        if (SUCCEEDED(hr))
            hr = node.get_ChildNodes(&to);
        if (SUCCEEDED(hr) && (!from || !to))
            hr = E_FAIL;
        if (SUCCEEDED(hr))
            hr = from->get_Count(&count);
        for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
            CComPtr<IQERangeInfoNode> child;
            hr = from->get_Item(i, &child);
            if (SUCCEEDED(hr) && !child)
                hr = E_FAIL;
            CComPtr<IQERangeInfoNode> childCopy;
            if (SUCCEEDED(hr))
                hr = copy(child, childCopy, depth + 1);
            // fieldRange marks a copy as unspecified when the mapper wants the field left out, and
            // such a copy is dropped here. An And over A, B and C with B left out becomes an And
            // over A and C; if all three are left out, an And without children remains.
            int32_t copyType = QERange_UnspecifiedNode;
            if (SUCCEEDED(hr) &&
                SUCCEEDED(GetEnumNumber(*childCopy, &IQERangeInfoNode::get_NodeType, copyType)) &&
                copyType != QERange_UnspecifiedNode)
                hr = to->Add(childCopy);
        }
        return hr;
    }

    HRESULT fieldRange(IQERangeInfoNode& source, IQERangeInfoNode& node) {
        CComPtr<IQEField> field;
        int32_t op = QESelectIfEqual;
        CComVariant value;
        // Parts of the source that cannot be read take defaults: no field, the equal operator, an
        // empty value. The copy goes on with those.
        if (FAILED(source.get_Field(&field)))
            field.Release();
        if (FAILED(GetEnumNumber(source, &IQERangeInfoNode::get_Operator, op)))
            op = QESelectIfEqual;
        if (FAILED(source.get_Value(&value)))
            value.Clear();

        if (!mapper_ || !field) {
            // Nothing to map: the copy takes the field first, so that the value is coerced
            // to its type; a source without a field gives a copy without one.
            if (field)
                node.put_Field(field);
            node.put_Value(value);
            node.put_Operator(QERangeOperatorEnum(op));
            return S_OK;
        }

        bool leaveOut = false;
        CComPtr<IQEFields> mapped;
        HRESULT hr = mapper_->processOmnivarField(field, &leaveOut, &mapped);
        if (FAILED(hr))
            return SetQEErrorFromComCall(session_, hr, kSourceFile, 0);
        // Leaving out is reported through the node type, as success, so that children can tell it
        // from a failure. A root that is left out has no parent to drop it and reaches the caller
        // as an unspecified node.
        if (leaveOut)
            return node.put_NodeType(QERange_UnspecifiedNode);
        CComPtr<IQEField> replacement;
        hr = onlyMappedField(mapped, replacement, session_);
        if (FAILED(hr))
            return hr;
        CComVariant mappedValue;
        hr = MapRangeValue(*mapper_, value, mappedValue);
        if (FAILED(hr))
            return SetQEErrorFromComCall(session_, hr, kSourceFile, 0);
        // The field goes in before the value, as in the plain copy. An empty mappedValue means
        // that nothing inside the value was mapped: for a value of 5 MapRangeValue gives VT_EMPTY,
        // and the 5 itself is put.
        hr = node.put_Field(replacement);
        if (SUCCEEDED(hr))
            hr = node.put_Value(VariantGetType(mappedValue) != VT_EMPTY ? mappedValue : value);
        if (SUCCEEDED(hr))
            hr = node.put_Operator(QERangeOperatorEnum(op));
        return hr;
    }

    CQESession* session_;
    QEFieldMapper* mapper_;
};

// Fills a complete new array while noting whether any element changed. With a mapper that turns
// field A into B, the array of 5 and A gives 5 and B, while 5 and 6 gives no result and the caller
// keeps its own array.
HRESULT mapArray(QEFieldMapper& mapper, const VARIANT& value, VARIANT& mapped) {
    SafeArrayIter element(VariantGetArray(value), VariantGetArrayType(value));
    const int32_t count = element.count();
    // A negative count would turn into a huge unsigned size, so it is held at 0.
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(count > 0 ? count : 0));
    if (!array)
        return E_OUTOFMEMORY;
    bool anyMapped = false;
    HRESULT hr = S_OK;
    for (LONG i = 0; SUCCEEDED(hr) && !element.isAtEnd(); element.next(), ++i) {
        hr = element.loadResult();
        CComVariant elementMapped;
        if (SUCCEEDED(hr))
            hr = MapRangeValue(mapper, *element.current(), elementMapped);
        if (FAILED(hr))
            break;
        const bool changed = VariantGetType(elementMapped) != VT_EMPTY;
        anyMapped = anyMapped || changed;
        // SafeArrayPutElement stores its own copy of the VARIANT, so elementMapped may be released
        // at the end of each pass.
        hr = SafeArrayPutElement(array, &i, changed ? &elementMapped : element.current());
    }
    // With no element mapped hr is still a success, and mapped stays VT_EMPTY as MapRangeValue
    // left it.
    if (FAILED(hr) || !anyMapped) {
        SafeArrayDestroy(array);
        return hr;
    }
    mapped.vt = VT_ARRAY | VT_VARIANT;
    mapped.parray = array;
    return S_OK;
}

// Leaves the given range untouched and builds a new one when at least one bound was mapped. A
// range from field A inclusive to 10 exclusive, with A mapped to B, gives B inclusive to 10
// exclusive.
HRESULT mapRange(QEFieldMapper& mapper, IQERangeValue& range, VARIANT& mapped) {
    const QERangeBounds bounds = ReadRangeBounds(range);
    CComVariant mappedStart;
    CComVariant mappedEnd;
    HRESULT hr = MapRangeValue(mapper, bounds.start, mappedStart);
    if (SUCCEEDED(hr))
        hr = MapRangeValue(mapper, bounds.end, mappedEnd);
    if (FAILED(hr))
        return hr;
    const bool startMapped = VariantGetType(mappedStart) != VT_EMPTY;
    const bool endMapped = VariantGetType(mappedEnd) != VT_EMPTY;
    if (!startMapped && !endMapped)
        return S_OK;

    // No session is passed down through the mapping, so the new range is created by the session of
    // the range it replaces.
    CComPtr<IQESession> session;
    CComPtr<IQERangeValue> made;
    hr = range.get_Session(&session);
    if (SUCCEEDED(hr) && !session)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = session->CreateRangeValue(&made);
    if (SUCCEEDED(hr) && !made)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = made->put_StartValue(startMapped ? mappedStart : bounds.start);
    if (SUCCEEDED(hr))
        hr = made->put_EndValue(endMapped ? mappedEnd : bounds.end);
    if (SUCCEEDED(hr))
        hr = made->put_StartInclusive(bounds.startInclusive ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr))
        hr = made->put_EndInclusive(bounds.endInclusive ? VARIANT_TRUE : VARIANT_FALSE);
    if (FAILED(hr))
        return hr;
    mapped.vt = VT_DISPATCH;
    mapped.pdispVal = made.Detach();
    return S_OK;
}

// Unlike onlyMappedField, this takes the first field without counting them. A field to be left out
// gives success with mapped still empty, which callers read as unchanged, so the original field
// stays in the value.
HRESULT mapField(QEFieldMapper& mapper, IQEField* field, VARIANT& mapped) {
    bool leaveOut = false;
    CComPtr<IQEFields> fields;
    HRESULT hr = mapper.processOmnivarField(field, &leaveOut, &fields);
    if (FAILED(hr) || leaveOut)
        return hr;
    if (!fields)
        return E_FAIL;
    CComPtr<IQEField> item;
    hr = fields->get_Item(CComVariant(int32_t(0)), &item);
    if (FAILED(hr))
        return hr;
    if (!item)
        return E_FAIL;
    mapped.vt = VT_DISPATCH;
    mapped.pdispVal = item.Detach();
    return S_OK;
}

} // namespace

// The destination is null from the second check on, so later failures never leave a stale pointer
// in it. A mapper passed without mapFields is ignored.
HRESULT CloneRangeInfoTree(IQERangeInfoNode* source, IQERangeInfoNode** destination,
                           CQESession* session, bool mapFields, QEFieldMapper* mapper) {
    if (!source || !destination)
        return E_POINTER;
    *destination = nullptr;
    if (mapFields && !mapper)
        return E_POINTER;
    if (!session)
        return E_UNEXPECTED;
    CComPtr<IQERangeInfoNode> made;
    HRESULT hr;
    try {
        hr = TreeCopy(session, mapFields ? mapper : nullptr).copy(source, made, 1);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr))
        *destination = made.Detach();
    return hr;
}

// Success with VT_EMPTY in mapped means that nothing was mapped and the caller should go on using
// value. mapped is cleared before value is read, so the two must be different VARIANTs. Arrays and
// ranges come back here for their elements and bounds.
HRESULT MapRangeValue(QEFieldMapper& mapper, const VARIANT& value, VARIANT& mapped) {
    VariantClear(&mapped);
    if (VariantIsArray(value) && !VariantIsByteArray(value))
        return mapArray(mapper, value, mapped);
    if (!VariantIsObject(value))
        return S_OK;
    IUnknown* object = VariantGetInterface(value);
    if (!object)
        return S_OK;
    if (CComQIPtr<IQERangeValue> range{object})
        return mapRange(mapper, *range, mapped);
    if (CComQIPtr<IQEField> field{object})
        return mapField(mapper, field, mapped);
    return S_OK;
}
