// The push-down scan of a selection tree and its conversion into the driver's range records.
#include "makedbfieldinfo.h"
#include "qeenumnumber.h"
#include "qerangeinfonode.h"
#include "qevalueconversion.h"
#include "rangeinfotree.h"

#include "atl/comptr.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace {

// Driver records on the C heap that go with their contents unless handed over.
struct RangeInfoDeleter {
    void operator()(DbRangeInfo* record) const noexcept {
        FreeDbRangeInfo(record);
        std::free(record);
    }
};
struct FieldInfoDeleter {
    void operator()(DbFieldInfo* record) const noexcept {
        FreeDbFieldInfoStrings(record);
        std::free(record);
    }
};
struct ValueDeleter {
    void operator()(DbValue* record) const noexcept {
        FreeDbValue(record);
        std::free(record);
    }
};
// Holds a pointer to the caller's counter, not a copy, so on release it sees how many children are
// stored at that moment. The counter must therefore outlive the array.
struct ChildArrayDeleter {
    uint32_t* count;
    void operator()(DbRangeInfo** children) const noexcept {
        for (uint32_t i = 0; i < *count; ++i)
            RangeInfoDeleter()(children[i]);
        std::free(children);
    }
};

// init runs only on memory that was really allocated and has to return the record it was given. A
// failed malloc gives a null owner for the caller to test.
template <class Record, class Deleter, class Init>
std::unique_ptr<Record, Deleter> newRecord(Init init) noexcept {
    auto* memory = static_cast<Record*>(std::malloc(sizeof(Record)));
    return std::unique_ptr<Record, Deleter>(memory ? init(memory) : nullptr);
}

// Sets the flags but never resets them, so the caller must start them at false; findings from all
// branches add up. A null node counts as an empty tree. The first failure ends the walk, and flags
// set before it stay set.
HRESULT scan(IQERangeInfoNode* node, bool& hasOrNode, bool& hasIsNullTest, int depth) {
    if (!node)
        return S_OK;
    int32_t type = QERange_UnspecifiedNode;
    if (HRESULT hr = GetEnumNumber(*node, &IQERangeInfoNode::get_NodeType, type); FAILED(hr))
        return hr;
    // Bounds the recursion: the root is at depth 1, and a node at exactly the maximum is still
    // accepted.
    if (depth > kRangeInfoTreeMaxDepth)
        return E_INVALIDARG;
    switch (type) {
    case QERange_OrNode:
        hasOrNode = true;
        [[fallthrough]];
    case QERange_AndNode:
        return ForEachRangeInfoChild(*node, [&](IQERangeInfoNode* child) {
            return scan(child, hasOrNode, hasIsNullTest, depth + 1);
        });
    case QERange_FieldRangeNode: {
        int32_t op = QESelectIfEqual;
        if (HRESULT hr = GetEnumNumber(*node, &IQERangeInfoNode::get_Operator, op); FAILED(hr))
            return hr;
        if (op == QESelectIfIsNull || op == QESelectIfNotIsNull)
            hasIsNullTest = true;
        return S_OK;
    }
    default:
        return E_INVALIDARG;
    }
}

// Fills a record that the caller owns: convert sets the node kind and passes on to children, which
// calls convert for each child, or to fieldRange for a leaf. The table map and the parameter
// values may differ per call and are only borrowed.
class RangeInfoConversion {
public:
    RangeInfoConversion(CQESession* session, const QETableToDbTableMap* tableMap,
                        IQEParameterValues* parameterValues) noexcept
        : session_(session), tableMap_(tableMap), parameterValues_(parameterValues) {}

    // `fieldless` tells the caller that the node was a field range without a field.
    HRESULT convert(IQERangeInfoNode* node, DbRangeInfo& record, int depth, bool& fieldless) {
        // Reset on entry so that a true value after a failure can come only from this very node.
        // Deeper nodes report into a variable local to children.
        fieldless = false;
        if (!node)
            return E_POINTER;
        int32_t type = QERange_UnspecifiedNode;
        if (HRESULT hr = GetEnumNumber(*node, &IQERangeInfoNode::get_NodeType, type); FAILED(hr))
            return hr;
        if (depth > kRangeInfoTreeMaxDepth)
            return E_UNEXPECTED;
        switch (type) {
        case QERange_AndNode:
        case QERange_OrNode:
            // The kind is written before the children are converted, so it is known even when one
            // of them fails; ConvertIQERangeInfoNodeToDbRangeInfo keeps it in that case.
            record.nodeKind = type == QERange_AndNode ? DbRangeNode_And : DbRangeNode_Or;
            return children(*node, record, depth);
        case QERange_FieldRangeNode:
            record.nodeKind = DbRangeNode_FieldRange;
            return fieldRange(*node, record, fieldless);
        default:
            return E_UNEXPECTED;
        }
    }

private:
    HRESULT children(IQERangeInfoNode& node, DbRangeInfo& record, int depth) {
        CComPtr<IQERangeInfoNodes> nodes;
        LONG count = 0;
        HRESULT hr = node.get_ChildNodes(&nodes);
        if (SUCCEEDED(hr) && nodes)
            hr = nodes->get_Count(&count);
        if (FAILED(hr))
            return hr;
        if (count <= 0)
            return S_OK;
        // Declared before the array because its deleter reads this counter when it runs, and
        // locals are destroyed in reverse order.
        uint32_t stored = 0;
        std::unique_ptr<DbRangeInfo*, ChildArrayDeleter> array(
            static_cast<DbRangeInfo**>(std::calloc(size_t(count), sizeof(DbRangeInfo*))),
            ChildArrayDeleter{&stored});
        if (!array)
            return E_OUTOFMEMORY;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQERangeInfoNode> child;
            // A child that cannot be fetched is skipped, not treated as a failure, so fewer
            // children may be stored than were counted.
            if (FAILED(nodes->get_Item(i, &child)) || !child)
                continue;
            auto converted = newRecord<DbRangeInfo, RangeInfoDeleter>(InitDbRangeInfo);
            if (!converted)
                return E_OUTOFMEMORY;
            bool fieldless = false;
            hr = convert(child, *converted, depth + 1, fieldless);
            if (FAILED(hr)) {
                if (fieldless)
                    continue; // the placeholder an append to a fresh node leaves
                return hr;
            }
            // The counter moves together with the stored pointer, so an early return frees exactly
            // the children stored so far. Skipped children leave no gap: of three children with a
            // fieldless second one, slots 0 and 1 are filled, slot 2 stays null and nChildren is
            // 2.
            array.get()[stored++] = converted.release();
        }
        record.nChildren = stored;
        record.children = array.release();
        return S_OK;
    }

    // Each part stays with its own owner until the DbFieldRange exists, so every early return
    // frees what was built and leaves record without a field range.
    HRESULT fieldRange(IQERangeInfoNode& node, DbRangeInfo& record, bool& fieldless) {
        int32_t op = QESelectIfEqual;
        HRESULT hr = GetEnumNumber(node, &IQERangeInfoNode::get_Operator, op);
        if (FAILED(hr))
            return hr;
        CComPtr<IQEField> field;
        // Raises fieldless together with the error, which lets children skip this node. For a root
        // there is no parent to do so, and the caller gets E_FAIL.
        if (FAILED(node.get_Field(&field)) || !field) {
            fieldless = true;
            return E_FAIL;
        }
        auto fieldInfo = newRecord<DbFieldInfo, FieldInfoDeleter>(InitDbFieldInfo);
        if (!fieldInfo)
            return E_OUTOFMEMORY;
        // MakeDbFieldInfo takes a reference, so a missing map is replaced by an empty one for the
        // field itself. The operand below still receives the null pointer, which makes a field
        // used as an operand convert as a scalar.
        static const QETableToDbTableMap kNoTables;
        hr = MakeDbFieldInfo(field, *fieldInfo, tableMap_ ? *tableMap_ : kNoTables);
        if (FAILED(hr))
            return hr;

        CComVariant operand;
        hr = node.get_Value(&operand);
        if (FAILED(hr))
            return hr;
        auto value = newRecord<DbValue, ValueDeleter>(
            [](DbValue* memory) { return InitDbValue(memory, QEUnknownValue); });
        if (!value)
            return E_OUTOFMEMORY;
        hr = ConvertQEValueToDbValue(operand, *value, session_, tableMap_, parameterValues_);
        if (FAILED(hr))
            return hr;

        // The last allocation; after it nothing can fail, so the field and the value can be
        // released into the range.
        auto* range = static_cast<DbFieldRange*>(std::malloc(sizeof(DbFieldRange)));
        if (!range)
            return E_OUTOFMEMORY;
        InitDbFieldRange(range);
        range->field = fieldInfo.release();
        range->rangeOperator = uint32_t(op);
        range->values = value.release();
        record.fieldRange = range;
        return S_OK;
    }

    CQESession* session_;
    const QETableToDbTableMap* tableMap_;
    IQEParameterValues* parameterValues_;
};

} // namespace

HRESULT ScanRangeInfoTree(IQERangeInfoNode* node, bool& hasOrNode, bool& hasIsNullTest) {
    return scan(node, hasOrNode, hasIsNullTest, 1);
}

// The record must be initialised on entry, because a failure frees what it holds.
HRESULT ConvertIQERangeInfoNodeToDbRangeInfo(IQERangeInfoNode* node, DbRangeInfo& record,
                                             CQESession* session,
                                             const QETableToDbTableMap* tableMap,
                                             IQEParameterValues* parameterValues) {
    bool fieldless = false;
    HRESULT hr;
    try {
        hr = RangeInfoConversion(session, tableMap, parameterValues)
                 .convert(node, record, 1, fieldless);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        // Freeing and initialising would lose the kind, so it is saved across them. An Or root
        // whose second child fails comes back as an Or without children, next to the error code.
        const int32_t kind = record.nodeKind;
        FreeDbRangeInfo(&record);
        InitDbRangeInfo(&record);
        record.nodeKind = kind;
    }
    return hr;
}
