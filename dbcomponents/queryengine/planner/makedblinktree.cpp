/*
 * Converts a tree of COM join nodes, with the link conditions hanging on them, into the database
 * layer's link tree records. A join node sets its type, adds its tables, converts its condition
 * and then recurses into its subtrees; a condition recurses through its two operands in the same
 * way. Each new record is held by a smart pointer until its parent accepts it, so a failure on the
 * way frees what is not yet attached. Errors are reported to the session of the owner, and the
 * table map links query tables to their records.
 */
#include "makedblinktree.h"

#include "dbrecord.h"
#include "makedbfieldinfo.h"
#include "qeassert.h"
#include "qeenumnumber.h"
#include "qeerrorraise.h"
#include "qetreedepth.h"
#include "qevalueconversion.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"

#include <cstdint>

namespace {

constexpr const char* kSourceFile = "QEJoinNode";

// Holds the table map by reference, so the map must outlive the conversion.
class LinkTreeConversion {
public:
    LinkTreeConversion(const QEBase& owner, const QETableToDbTableMap& tables) noexcept
        : session_(owner.getQESession()), tables_(tables) {}

    HRESULT joinNode(IQEJoinNode* node, DbLinkTreeNode& target, int depth) {
        if (!node)
            return raise(E_POINTER);
        // The root counts as depth 1, so exactly kRangeInfoTreeMaxDepth levels pass; the limit
        // bounds the recursion, also for a tree that loops back on itself.
        if (depth > kRangeInfoTreeMaxDepth)
            return raise(E_UNEXPECTED);
        int32_t joinType = QEUnknownJoin;
        GetEnumNumber(*node, &IQEJoinNode::get_JoinType, joinType);
        CComPtr<IQETable> fromTable, toTable;
        CComPtr<IQEJoinNode> fromSubTree, toSubTree;
        CComPtr<IQELinkNode> links;
        node->get_FromTable(&fromTable);
        node->get_ToTable(&toTable);
        node->get_FromSubTree(&fromSubTree);
        node->get_ToSubTree(&toSubTree);
        node->get_Links(&links);

        int32_t topOperator = QEUnknownLink;
        if (links)
            GetEnumNumber(*links, &IQELinkNode::get_LinkOperator, topOperator);
        // Without links, or with an unknown top operator, there is nothing to join on, so the
        // stored join type is overridden: an inner join without links becomes a cross join.
        const int32_t type = topOperator == QEUnknownLink ? int32_t(QECrossJoin) : joinType;
        if (HRESULT hr = check(DbLinkTreeSetType(&target, uint32_t(type), nullptr)); FAILED(hr))
            return hr;
        // A table that is null or absent from the map gives no record, and its side is skipped
        // without an error.
        if (DbTableInfo* table = recordOf(fromTable))
            if (HRESULT hr = check(target.addFromSideTable(table, nullptr)); FAILED(hr))
                return hr;
        if (DbTableInfo* table = recordOf(toTable))
            if (HRESULT hr = check(target.addToSideTable(table, nullptr)); FAILED(hr))
                return hr;

        if (links) {
            auto condition = NewDbRecord<DbLinkCondition>(InitDbLinkCondition);
            if (!condition)
                return raise(E_OUTOFMEMORY);
            // Condition depth starts again at 1, independent of how deep this join node lies.
            if (HRESULT hr = linkNode(links, *condition, 1); FAILED(hr))
                return hr;
            const DbResult result = target.setLinkCondition(condition.get(), nullptr);
            QE_ASSERT(result == DbErr_NoError);
            // Ownership passes to the target only on success; after a failure the smart pointer
            // still frees the condition.
            if (result == DbErr_NoError)
                condition.release();
            if (HRESULT hr = check(result); FAILED(hr))
                return hr;
        }
        // Subtrees follow the tables because a subtree takes over a side that a table may already
        // fill.
        if (fromSubTree)
            if (HRESULT hr = side(fromSubTree, target, &DbLinkTreeNode::fromSide,
                                  &DbLinkTreeNode::setFromSide, depth);
                FAILED(hr))
                return hr;
        if (toSubTree)
            if (HRESULT hr =
                    side(toSubTree, target, &DbLinkTreeNode::toSide, &DbLinkTreeNode::setToSide,
                         depth);
                FAILED(hr))
                return hr;
        // The tag is the source node's address as a number, widened to 64 bits. It takes no
        // reference, so it identifies the node only while that node lives.
        return check(DbLinkTreeSetTag(&target, uint64_t(reinterpret_cast<uintptr_t>(node)), nullptr));
    }

    // Converts one condition node, operator first, then left and right operand. For a = b AND c =
    // 5 the root AND at depth 1 gets two subtree operands at depth 2: one "=" with fields a and b,
    // one with field c and the literal 5.
    HRESULT linkNode(IQELinkNode* node, DbLinkCondition& target, int depth) {
        if (!node)
            return raise(E_POINTER);
        if (depth > kRangeInfoTreeMaxDepth)
            return raise(E_UNEXPECTED);
        int32_t op = QEUnknownLink;
        // Resets the operator in case the failed call has changed it.
        if (FAILED(GetEnumNumber(*node, &IQELinkNode::get_LinkOperator, op)))
            op = QEUnknownLink;
        const DbResult result = DbLinkTreeSetType(&target, uint32_t(op), nullptr);
        QE_ASSERT(result == DbErr_NoError);
        if (HRESULT hr = check(result); FAILED(hr))
            return hr;
        if (HRESULT hr = operand(*node, target, true, depth); FAILED(hr))
            return hr;
        return operand(*node, target, false, depth);
    }

private:
    HRESULT raise(HRESULT hr) const noexcept { return SetQEError(kSourceFile, 0, hr, 0, session_); }
    HRESULT check(DbResult result) const noexcept {
        return SetQEDbError(kSourceFile, 0, session_, result, nullptr, false);
    }

    DbTableInfo* recordOf(IQETable* table) const {
        if (!table)
            return nullptr;
        const auto found = tables_.find(table);
        return found == tables_.end() ? nullptr : found->second;
    }

    // Builds the child completely before touching the target, so a failure deeper down leaves this
    // side as it was. The two member pointers, held and attach, must name the same side.
    HRESULT side(IQEJoinNode* subtree, DbLinkTreeNode& target,
                 DbLinkTreeNode* DbLinkTreeNode::*held,
                 DbResult (DbLinkTreeNode::*attach)(DbLinkTreeNode*, void*), int depth) {
        auto node = NewDbRecord<DbLinkTreeNode>(InitDbLinkTreeNode);
        if (!node)
            return raise(E_OUTOFMEMORY);
        if (HRESULT hr = joinNode(subtree, *node, depth + 1); FAILED(hr))
            return hr;
        // A side that holds a table as well as a subtree: the subtree takes the side, and the
        // table leaf it replaces goes with the tree's other records.
        DbRecordPtr<DbLinkTreeNode> replaced(target.*held);
        const DbResult result = (target.*attach)(node.get(), nullptr);
        QE_ASSERT(result == DbErr_NoError);
        if (result != DbErr_NoError) {
            // The target still holds its old child when attaching fails, so releasing it here
            // prevents a double free.
            replaced.release();
            return check(result);
        }
        node.release();
        return S_OK;
    }

    // Converts the From operand when left is true, otherwise the To operand, and attaches it to
    // the matching side. A missing subtree or field, or an operand type without a case, leaves
    // that side unset and still succeeds, whereas a literal that cannot be read returns its error.
    HRESULT operand(IQELinkNode& node, DbLinkCondition& target, bool left, int depth) {
        int32_t type = QELinkUnknownOperand;
        GetEnumNumber(node, left ? &IQELinkNode::get_FromOperandType
                                 : &IQELinkNode::get_ToOperandType,
                      type);
        switch (type) {
        case QELinkSubtreeOperand: {
            CComPtr<IQELinkNode> subtree;
            if (FAILED(left ? node.get_FromSubTree(&subtree) : node.get_ToSubTree(&subtree)) ||
                !subtree)
                return S_OK;
            auto condition = NewDbRecord<DbLinkCondition>(InitDbLinkCondition);
            if (!condition)
                return raise(E_OUTOFMEMORY);
            if (HRESULT hr = linkNode(subtree, *condition, depth + 1); FAILED(hr))
                return hr;
            const DbResult result = left ? target.setLeft(condition.get(), nullptr)
                                         : target.setRight(condition.get(), nullptr);
            QE_ASSERT(result == DbErr_NoError);
            if (result == DbErr_NoError)
                condition.release();
            return check(result);
        }
        case QELinkFieldOperand: {
            CComPtr<IQEField> field;
            if (FAILED(left ? node.get_FromField(&field) : node.get_ToField(&field)) || !field)
                return S_OK;
            DbFieldInfo record;
            InitDbFieldInfo(&record);
            // Errors are kept in hr instead of returned at once, so that the strings of the field
            // record are freed on every path below. They must stay alive until the value has been
            // initialized from the record.
            HRESULT hr = MakeDbFieldInfo(field, record, tables_);
            DbRecordPtr<DbValue> value;
            if (SUCCEEDED(hr)) {
                value = NewDbRecord<DbValue>(
                    [&record](DbValue* memory) { return InitDbValueFromFieldInfo(memory, &record); });
                if (!value)
                    hr = raise(E_OUTOFMEMORY);
            }
            FreeDbFieldInfoStrings(&record);
            if (FAILED(hr))
                return hr;
            return attachValue(target, left, value);
        }
        case QELinkLiteralOperand: {
            CComVariant literal;
            if (HRESULT hr = left ? node.get_FromValue(&literal) : node.get_ToValue(&literal);
                FAILED(hr))
                return hr;
            // The value starts with an unknown type and the conversion then fills it from the
            // variant.
            auto value = NewDbRecord<DbValue>(
                [](DbValue* memory) { return InitDbValue(memory, QEUnknownValue); });
            if (!value)
                return raise(E_OUTOFMEMORY);
            if (HRESULT hr = ConvertQEValueToDbValue(literal, *value, session_, &tables_, nullptr);
                FAILED(hr))
                return hr;
            return attachValue(target, left, value);
        }
        default:
            return S_OK;
        }
    }

    // Takes the pointer by reference: it is emptied when the target accepts the value and keeps
    // ownership otherwise, so the caller's scope frees a rejected value.
    HRESULT attachValue(DbLinkCondition& target, bool left, DbRecordPtr<DbValue>& value) {
        const DbResult result = left ? target.addLeftValue(value.get(), nullptr)
                                     : target.addRightValue(value.get(), nullptr);
        QE_ASSERT(result == DbErr_NoError);
        if (result == DbErr_NoError)
            value.release();
        return check(result);
    }

    CQESession* session_;
    const QETableToDbTableMap& tables_;
};

} // namespace

// The caller keeps ownership of target. A failure can leave it partly filled, since type and
// tables are set before conditions and subtrees are converted.
HRESULT MakeDbLinkTree(IQEJoinNode* joinNode, DbLinkTreeNode& target, const QEBase& owner,
                       const QETableToDbTableMap& tables) {
    return LinkTreeConversion(owner, tables).joinNode(joinNode, target, 1);
}

// Converts a condition on its own, without a join node around it, by the same rules as one inside
// a join tree.
HRESULT MakeDbLinkCondition(IQELinkNode* linkNode, DbLinkCondition& target, const QEBase& owner,
                            const QETableToDbTableMap& tables) {
    return LinkTreeConversion(owner, tables).linkNode(linkNode, target, 1);
}
