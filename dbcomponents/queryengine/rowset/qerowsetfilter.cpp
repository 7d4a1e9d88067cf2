// The rowset's own test of a selection against its current record: the selections its driver
// did not apply and the link to the parent's current record of a child rowset.
#include "qerowsetbase.h"

#include "comidentity.h"
#include "matchrangevalue.h"
#include "qeassert.h"
#include "qeerrorraise.h"
#include "qerangevalue.h"
#include "qerowsetcolumn.h"
#include "qetreedepth.h"
#include "safearrayhelpers.h"
#include "safearrayiter.h"
#include "variantaccessors.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeparameter.h"
#include "iqeparametervalues.h"
#include "iqerangeinfonodes.h"
#include "iqerangevalue.h"
#include "iqerowsetcolumns.h"
#include "nqlib/swcharstring.h"
#include "win/oleauto.h"

#include <memory>
#include <new>

using NQLib500::SWCharString;

namespace {

// Passed with the line number to SetQEErrorMessage when a parameter has no value.
constexpr const char* kSourceFile = "qerowsetbase";

// The object a value holds, or null.
IUnknown* objectOf(const VARIANT& value) noexcept {
    // Both types can be read through punkVal because IDispatch derives from IUnknown and the union
    // members share storage. The pointer is borrowed: no reference is added, so it lives only as
    // long as the value does. The types are compared exactly, so a VT_BYREF object counts as no
    // object.
    if (value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH)
        return value.punkVal;
    return nullptr;
}

// Whether the value is a field (or, with parameters, a parameter), a range value with one in a
// bound, or an array with one among its elements.
bool containsReference(const VARIANT& value, bool parameters) {
    if (IUnknown* object = objectOf(value)) {
        // A parameter answers IQEField too.
        if (CComQIPtr<IQEField> field{object})
            return parameters || !CComQIPtr<IQEParameter>{object};
        // The bounds are tested recursively, so a range from a field to the constant 10 counts as
        // a reference. A bound that cannot be read stays VT_EMPTY and counts as none.
        if (CComQIPtr<IQERangeValue> range{object}) {
            CComVariant start, end;
            range->get_StartValue(&start);
            range->get_EndValue(&end);
            return containsReference(start, parameters) || containsReference(end, parameters);
        }
        return false;
    }
    if (!(value.vt & VT_ARRAY))
        return false;
    const VARTYPE elementType = VariantGetArrayType(value);
    // Only elements that can hold an object can refer to a field.
    if (elementType != VT_VARIANT && elementType != VT_UNKNOWN && elementType != VT_DISPATCH)
        return false;
    // An element that fails to load is skipped, and the first element with a reference ends the
    // search.
    for (SafeArrayIter element(VariantGetArray(value), elementType); !element.isAtEnd();
         element.next())
        if (SUCCEEDED(element.loadResult()) &&
            containsReference(*element.current(), parameters))
            return true;
    return false;
}

// Calls visit(child) for each child of an And or Or node, in order, until it answers other than
// S_OK; that answer (S_FALSE: stopped early), or S_OK after the last child.
template <class Visit>
HRESULT forEachChild(IQERangeInfoNode* node, const Visit& visit) {
    // A node that answers success without a collection keeps a count of 0, so it is treated like a
    // node without children and visit is not called.
    CComPtr<IQERangeInfoNodes> children;
    LONG count = 0;
    HRESULT hr = node->get_ChildNodes(&children);
    if (SUCCEEDED(hr) && children)
        hr = children->get_Count(&count);
    // The test is for S_OK rather than for success, because S_FALSE from visit has to end the loop
    // too. Callers that care only about failure turn that S_FALSE back into S_OK.
    for (LONG i = 0; hr == S_OK && i < count; ++i) {
        CComPtr<IQERangeInfoNode> child;
        hr = children->get_Item(i, &child);
        if (SUCCEEDED(hr))
            hr = visit(child.p);
    }
    return hr;
}

// The start of a node's test: a null node matches (S_FALSE: nothing more to test); a tree
// deeper than the bound contains itself and cannot be evaluated (E_UNEXPECTED); else S_OK.
HRESULT startMatch(IQERangeInfoNode* node, int depth, bool& matches) noexcept {
    matches = !node;
    if (!node)
        return S_FALSE;
    // The root has depth 0, so the deepest level still evaluated is kRangeInfoTreeMaxDepth - 1.
    // Without the bound a tree that contains itself would recurse until the stack ran out.
    return depth >= kRangeInfoTreeMaxDepth ? E_UNEXPECTED : S_OK;
}

// One child's outcome in an And or Or whose outcome starts as isAnd: the first match decides an
// Or, the first miss an And (S_FALSE, the node's outcome set); else S_OK.
HRESULT childDecides(bool isAnd, bool childMatches, bool& matches) noexcept {
    // For an And (isAnd true) a matching child leaves the outcome open and a miss sets it to
    // false. For an Or a miss leaves it open and a match sets it to true. With no deciding child
    // the initial isAnd stands, so an empty And matches and an empty Or does not.
    if (childMatches == isAnd)
        return S_OK;
    matches = childMatches;
    return S_FALSE;
}

// Whether the value refers to fields of the record, which take its values: a parameter does
// not (its value is the query's).
bool refersToRecord(const VARIANT& value) {
    return containsReference(value, false);
}

} // namespace

// Evaluates the tree straight from its nodes and keeps nothing between calls, so a changed node or
// parameter value counts at the next record. recordMatchesLocalSelection gives the same kind of
// answer from cached entries.
HRESULT CQERowsetBase::recordMatchesRangeInfo(IQERangeInfoNode* node, bool& matches) {
    return matchNode(node, matches, 0);
}

// Tests the current record through a tree of cache entries that mirrors the selection. Nodes are
// read when a test first reaches them; later records reuse the entries, including the parameter
// values resolved at that time, until the cache is cleared.
HRESULT CQERowsetBase::recordMatchesLocalSelection(IQERangeInfoNode* selection, bool& matches) {
    if (!selection) {
        matches = true;
        return S_OK;
    }
    try {
        return matchEntry(selection, localSelectionCache.rootFor(selection), matches, 0);
    } catch (const std::bad_alloc&) {
        // The whole cache is dropped, so the next call starts again from the nodes instead of from
        // a tree whose building was interrupted.
        localSelectionCache.clear();
        return raise(E_OUTOFMEMORY, 0, __LINE__);
    }
}

HRESULT CQERowsetBase::matchNode(IQERangeInfoNode* node, bool& matches, int depth) {
    const HRESULT start = startMatch(node, depth, matches);
    if (start != S_OK)
        return start == S_FALSE ? S_OK : raise(start, 0, __LINE__);
    QERangeNodeTypeEnum type = QERange_AndNode;
    // A node that cannot name its type is treated as an And of its children; makeEntry applies the
    // same rule, so both ways of testing agree.
    if (FAILED(node->get_NodeType(&type)))
        type = QERange_AndNode;
    if (type == QERange_AndNode || type == QERange_OrNode) {
        const bool isAnd = type == QERange_AndNode;
        matches = isAnd;
        // S_FALSE from childDecides stops the walk, so children after the deciding one are not
        // evaluated and cannot raise an error. A null child matches, which decides an Or at once.
        const HRESULT hr = forEachChild(node, [&](IQERangeInfoNode* child) {
            bool childMatches = false;
            const HRESULT tested = matchNode(child, childMatches, depth + 1);
            return FAILED(tested) ? tested : childDecides(isAnd, childMatches, matches);
        });
        // S_FALSE means only that the walk ended early; the outcome is already in matches.
        return FAILED(hr) ? hr : S_OK;
    }
    if (type != QERange_FieldRangeNode)
        return raise(E_UNEXPECTED, 0, __LINE__);
    // The entry lives for this one test, which lets the uncached path share readFieldRange and
    // matchFieldRange with the cached one.
    QESelectionCacheEntry entry;
    const HRESULT hr = readFieldRange(node, entry);
    return FAILED(hr) ? hr : matchFieldRange(entry, matches);
}

// Works like matchNode but keeps what it read in slot. Entries are made on demand: if the first
// child of an And misses, the slot of the second stays empty until some record gets that far.
HRESULT CQERowsetBase::matchEntry(IQERangeInfoNode* node,
                                  std::unique_ptr<QESelectionCacheEntry>& slot, bool& matches,
                                  int depth) {
    const HRESULT start = startMatch(node, depth, matches);
    if (start != S_OK)
        return start == S_FALSE ? S_OK : raise(start, 0, __LINE__);
    if (!slot) {
        const HRESULT hr = makeEntry(node, slot);
        if (FAILED(hr))
            return hr;
    }
    QESelectionCacheEntry& entry = *slot;
    if (entry.type != QERange_AndNode && entry.type != QERange_OrNode)
        return matchFieldRange(entry, matches);
    const bool isAnd = entry.type == QERange_AndNode;
    matches = isAnd;
    // childNodes and children run in parallel: children[i] is the slot for the node childNodes[i].
    // The recursive call fills that slot in place, so neither vector may be resized during the
    // loop.
    for (size_t i = 0; i < entry.childNodes.size(); ++i) {
        bool childMatches = false;
        const HRESULT hr =
            matchEntry(entry.childNodes[i], entry.children[i], childMatches, depth + 1);
        if (FAILED(hr))
            return hr;
        if (childDecides(isAnd, childMatches, matches) != S_OK)
            break;
    }
    return S_OK;
}

// Builds the entry for one node without descending: children are listed here, but their own
// entries are left to matchEntry.
HRESULT CQERowsetBase::makeEntry(IQERangeInfoNode* node,
                                 std::unique_ptr<QESelectionCacheEntry>& slot) {
    auto entry = std::make_unique<QESelectionCacheEntry>();
    if (FAILED(node->get_NodeType(&entry->type)))
        entry->type = QERange_AndNode;
    HRESULT hr = S_OK;
    if (entry->type == QERange_AndNode || entry->type == QERange_OrNode) {
        // The visitor answers S_OK for each child, so the list is complete even though a later
        // test may need only its first members. A null child is kept as well and matches when
        // tested.
        hr = forEachChild(node, [&](IQERangeInfoNode* child) {
            entry->childNodes.emplace_back(child);
            return S_OK;
        });
        // Creates one empty slot per child; matchEntry indexes both vectors with the same i.
        entry->children.resize(entry->childNodes.size());
    } else if (entry->type == QERange_FieldRangeNode) {
        hr = readFieldRange(node, *entry);
    } else {
        return raise(E_UNEXPECTED, 0, __LINE__);
    }
    if (FAILED(hr))
        return hr;
    // The slot is filled only after everything was read. After a failure it stays empty, and the
    // next test tries again rather than using half an entry.
    slot = std::move(entry);
    return S_OK;
}

// Reads a comparison of a field with an operand into the entry, doing ahead whatever does not
// depend on the record. Both matchNode and makeEntry use it, and matchFieldRange then needs the
// entry alone.
HRESULT CQERowsetBase::readFieldRange(IQERangeInfoNode* node, QESelectionCacheEntry& entry) {
    CComPtr<IQEField> field;
    HRESULT hr = node->get_Field(&field);
    if (FAILED(hr))
        return hr;
    if (!field)
        return raise(E_POINTER, 0, __LINE__);
    // The data type comes from the selection's field, not from the column found for it, and
    // governs the later comparison.
    if (FAILED(hr = field->get_DataType(&entry.dataType)))
        return hr;
    if (FAILED(hr = node->get_Value(&entry.operand)))
        return hr;
    // The record's value is compared where the column keeps it.
    if (FAILED(hr = findColumn(field, entry.column)))
        return hr;
    // An operator that cannot be read counts as equality.
    if (FAILED(node->get_Operator(&entry.op)))
        entry.op = QESelectIfEqual;
    // One field reference anywhere in the operand postpones all of it: an array of a parameter and
    // a field is left unresolved here, parameter included, and is resolved again for each record
    // tested.
    entry.resolvedPerRecord = refersToRecord(entry.operand);
    if (entry.resolvedPerRecord)
        return S_OK;
    // Parameters take their values now; a range value's bounds are read once.
    if (FAILED(hr = resolveFieldReferences(&entry.operand)))
        return hr;
    // This has to follow the resolving, because a parameter's value may itself be a range. A range
    // that refers to fields does not get here; matchFieldRange resolves it and compares it as an
    // ordinary operand.
    if (CComQIPtr<IQERangeValue> range{objectOf(entry.operand)}) {
        entry.isRange = true;
        entry.bounds = ReadRangeBounds(*range);
    }
    return S_OK;
}

HRESULT CQERowsetBase::matchFieldRange(const QESelectionCacheEntry& entry, bool& matches) {
    matches = false;
    // Points at the value the column holds, which spares a copy for each record tested.
    const VARIANT* fieldValue = nullptr;
    HRESULT hr = entry.column->currentValueRef(fieldValue);
    if (FAILED(hr))
        return hr;
    if (entry.isRange)
        return MatchRangeBounds(*fieldValue, entry.bounds, entry.dataType, entry.op,
                                caseSensitive, matches);
    if (!entry.resolvedPerRecord)
        return MatchRangeValue(*fieldValue, entry.operand, entry.dataType, entry.op,
                               caseSensitive, matches);
    // Resolving replaces references in place, so it works on a copy. If the operand is field B and
    // B is 5 in this record and 9 in the next, resolving the entry itself would leave 5 there for
    // the second record too.
    CComVariant operand(entry.operand);
    if (FAILED(hr = resolveFieldReferences(&operand)))
        return hr;
    return MatchRangeValue(*fieldValue, operand, entry.dataType, entry.op, caseSensitive,
                           matches);
}

HRESULT CQERowsetBase::getFieldValue(IQEField* field, VARIANT* value) {
    if (!field || !value)
        return raise(E_POINTER, 0, __LINE__);
    // The old content is released first, so a field without a column leaves VT_EMPTY rather than
    // an outdated value.
    VariantClear(value);
    CQERowsetColumn* column = nullptr;
    const HRESULT hr = findColumn(field, column);
    if (FAILED(hr))
        return hr;
    return column->getValue(value);
}

// Hands out the column with a reference the caller must release, and null on failure. findColumn,
// which does the search, adds no reference for its caller.
HRESULT CQERowsetBase::buildFieldToColumnMap(IQEField* field, IQERowsetColumn** column) {
    if (!column)
        return raise(E_POINTER, 0, __LINE__);
    *column = nullptr;
    CQERowsetColumn* found = nullptr;
    const HRESULT hr = findColumn(field, found);
    if (FAILED(hr))
        return hr;
    *column = static_cast<IQERowsetColumn*>(found);
    (*column)->AddRef();
    return S_OK;
}

// Finds the column by the identity of the field object, filling the map at the first call. A field
// without a column in this rowset is an error, not a null result with S_OK.
HRESULT CQERowsetBase::findColumn(IQEField* field, CQERowsetColumn*& column) {
    column = nullptr;
    if (!field)
        return raise(E_POINTER, 0, __LINE__);
    HRESULT hr = S_OK;
    // An empty map is the sign that it has not been built, so a rowset without columns repeats
    // this walk at each call.
    if (fieldToColumnMap.empty()) {
        // Made once for the columns of an execution; dropping the columns clears it.
        CComPtr<IQERowsetColumns> columns;
        LONG count = 0;
        hr = rowsetFace()->get_Columns(&columns);
        if (SUCCEEDED(hr) && columns)
            hr = columns->get_Count(&count);
        for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
            CComPtr<IQERowsetColumn> item;
            CComPtr<IQEField> itemField;
            CComPtr<IUnknown> identity;
            hr = columns->get_Item(CComVariant(int32_t(i)), &item);
            if (SUCCEEDED(hr))
                hr = item->get_Field(&itemField);
            // COM guarantees one IUnknown pointer per object, while pointers to its other
            // interfaces may differ. Keys and lookups therefore both use IUnknown.
            if (SUCCEEDED(hr) && itemField)
                hr = itemField->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
            if (FAILED(hr))
                break;
            // A column without a field cannot be looked up by one and gets no entry.
            if (!identity)
                continue;
            // Two columns with the same field object are not expected; emplace would keep the
            // first of them.
            QE_ASSERT(fieldToColumnMap.count(identity) == 0);
            // The columns keep their fields, so the identities stay valid with the map.
            fieldToColumnMap.emplace(identity.p, item.p);
        }
        if (FAILED(hr)) {
            // A partly filled map would pass the empty test above and be taken for complete, so
            // later columns would never be found.
            fieldToColumnMap.clear();
            return hr;
        }
    }
    CComPtr<IUnknown> identity;
    hr = field->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    // E_NOINTERFACE is let through here and ends as the unknown field error below, since no
    // identity means no match.
    if (FAILED(hr) && hr != E_NOINTERFACE)
        return raise(hr, 0, __LINE__);
    const auto found = identity ? fieldToColumnMap.find(identity.p) : fieldToColumnMap.end();
    if (found == fieldToColumnMap.end() || !found->second)
        return raise(E_UNEXPECTED, 0, __LINE__);
    // Every column of a rowset is the engine's own.
    column = static_cast<CQERowsetColumn*>(found->second);
    return S_OK;
}

// Counts parameters as references too, unlike refersToRecord: resolveFieldReferences has to
// replace both kinds.
bool CQERowsetBase::containsFieldReference(const VARIANT& value) {
    return containsReference(value, true);
}

// Replaces fields and parameters in the operand by their current values, in place and recursively
// through arrays and range bounds. Plain values stay as they are. After a failure the operand may
// be partly resolved, so callers must not compare with it.
HRESULT CQERowsetBase::resolveFieldReferences(VARIANT* operand) {
    if (!operand)
        return raise(E_POINTER, 0, __LINE__);
    if (operand->vt & VT_ARRAY) {
        // An array without references keeps its element type and is not converted.
        if (!containsFieldReference(*operand))
            return S_OK;
        HRESULT hr = S_OK;
        if (operand->vt & VT_BYREF) {
            // The referenced array stays its owner's.
            CComVariant own;
            if (FAILED(hr = VariantCopyInd(&own, operand)))
                return hr;
            // Detach moves the copy into the operand without copying it again. From here the type
            // no longer has VT_BYREF, so parray is the array to work on.
            own.Detach(operand);
        }
        // A resolved value can have another type than the element it replaces, for example a
        // string in place of an object, so the elements have to become VARIANTs first.
        if (FAILED(SafeArrayToVariantArray(operand->parray, VARTYPE(operand->vt & VT_TYPEMASK))))
            return raise(E_UNEXPECTED, 0, __LINE__);
        operand->vt = VT_ARRAY | VT_VARIANT;
        SAFEARRAY* array = operand->parray;
        LONG lower = 0, upper = -1;
        VARIANT* elements = nullptr;
        if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
            FAILED(SafeArrayGetUBound(array, 1, &upper)) ||
            FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&elements))))
            return raise(E_UNEXPECTED, 0, __LINE__);
        // The accessed data starts at element 0 whatever the lower bound is: bounds 1 to 3 give i
        // from 0 to 2. An empty array has an upper bound one below the lower, and the loop does
        // not run.
        for (LONG i = 0; SUCCEEDED(hr) && i <= upper - lower; ++i)
            hr = resolveFieldReferences(&elements[i]);
        // Runs after a failed element too, because an array left locked could not be destroyed.
        SafeArrayUnaccessData(array);
        return hr;
    }
    IUnknown* object = objectOf(*operand);
    if (!object)
        return S_OK;
    // A parameter takes the node's value for it, not a record's; it answers IQEField as well.
    if (CComQIPtr<IQEParameter> parameter{object}) {
        CComVariant value;
        IQEParameterValues* values = getParameterInputValues();
        // VT_EMPTY means that no value was given and is refused; VT_NULL is accepted as a value.
        if (!values ||
            FAILED(values->get_Value(CComVariant(static_cast<IDispatch*>(parameter.p)), &value)) ||
            value.vt == VT_EMPTY) {
            CComBSTR parameterName;
            parameter->get_Name(&parameterName);
            const SWCharString message = SWCharString(u"The parameter \"") +
                                         SWCharString(parameterName.m_str) +
                                         SWCharString(u"\" has no value to test records with");
            return SetQEErrorMessage(kSourceFile, __LINE__, E_INVALIDARG, message,
                                     getQESession());
        }
        value.Detach(operand);
        // The parameter's value may again be a field, a range or an array, so it goes through the
        // same steps.
        return resolveFieldReferences(operand);
    }
    if (CComQIPtr<IQEField> field{object}) {
        // Clearing releases the operand's reference to the field; the smart pointer keeps the
        // object alive for the lookup that follows.
        VariantClear(operand);
        return getFieldValue(field, operand);
    }
    CComQIPtr<IQERangeValue> range{object};
    if (!range || !containsFieldReference(*operand))
        return S_OK;
    // The bounds are resolved in local variables, so the range object, which others may hold as
    // well, is not changed.
    CComVariant start, end;
    range->get_StartValue(&start);
    range->get_EndValue(&end);
    HRESULT hr = resolveFieldReferences(&start);
    if (SUCCEEDED(hr))
        hr = resolveFieldReferences(&end);
    if (FAILED(hr))
        return hr;
    // An inclusive flag that cannot be read counts as inclusive.
    VARIANT_BOOL startInclusive = VARIANT_TRUE, endInclusive = VARIANT_TRUE;
    if (FAILED(range->get_StartInclusive(&startInclusive)))
        startInclusive = VARIANT_TRUE;
    if (FAILED(range->get_EndInclusive(&endInclusive)))
        endInclusive = VARIANT_TRUE;
    // The resolved bounds go into a new range object because the old one must keep its references
    // for the next record.
    CQERangeValue* made = nullptr;
    if (FAILED(CQERangeValue::CreateInstance(&made, getQESession(), &start, &end,
                                             startInclusive != VARIANT_FALSE,
                                             endInclusive != VARIANT_FALSE, false)) ||
        !made)
        return raise(E_FAIL, 0, __LINE__);
    // The operand keeps its VARIANT type.
    const VARTYPE type = operand->vt;
    // VariantClear sets the type to VT_EMPTY, which is why the type was saved before and is put
    // back after.
    VariantClear(operand);
    operand->vt = type;
    if (type == VT_UNKNOWN)
        operand->punkVal = static_cast<IQERangeValue*>(made);
    else
        operand->pdispVal = static_cast<IQERangeValue*>(made);
    return S_OK;
}
