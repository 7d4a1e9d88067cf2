// DbLinkCondition: operator nodes, value leaves and empty nodes of a join's link condition;
// builders, the operator walk and the field walk.
#include "freshrecord.h"
#include "heap.h"
#include "ownedrecords.h"

#include "zxdb_shared/zxdb_dbjointree.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <initializer_list>

namespace {

using Operand = DbLinkCondition* DbLinkCondition::*;
using Mark = uint16_t DbLinkCondition::*;

bool isOperator(const DbLinkCondition* node) {
    return node->nodeKind == DbLinkCondition_OperatorNode;
}

bool isValue(const DbLinkCondition* node) {
    return node->nodeKind == DbLinkCondition_ValueNode;
}

bool isEmptyNode(const DbLinkCondition* node) {
    return node->nodeKind == DbLinkCondition_EmptyNode;
}

// Hangs a subtree into a free operand slot and links it back to its parent. An empty node turns
// into an operator node, even when the subtree is null; a value node takes no operands. Once
// attached, the subtree is released with the node by FreeDbLinkCondition.
DbResult setOperand(DbLinkCondition* node, Operand operand, DbLinkCondition* subtree) {
    if (node->*operand != nullptr)
        return DbErr_LinkConditionNotWellFormed;
    if (isEmptyNode(node))
        node->nodeKind = DbLinkCondition_OperatorNode;
    if (isValue(node))
        return DbErr_LinkConditionNotWellFormed;
    node->*operand = subtree;
    if (subtree != nullptr)
        subtree->parent = node;
    return DbErr_NoError;
}

// Wraps the value in a new leaf and hangs it into the slot. The leaf keeps the pointer itself, so
// on success the value belongs to the tree; on failure it stays with the caller.
DbResult addValueOperand(DbLinkCondition* node, Operand operand, DbValue* value) {
    if (isValue(node))
        return DbErr_LinkConditionNotWellFormed;
    node->nodeKind = DbLinkCondition_OperatorNode;
    if (node->*operand != nullptr)
        return DbErr_LinkConditionNotWellFormed;
    // Zeroed memory gives the leaf null operands and clear visit marks.
    auto* leaf = static_cast<DbLinkCondition*>(std::calloc(1, sizeof(DbLinkCondition)));
    if (leaf == nullptr)
        return DbErr_OutOfMemory;
    leaf->size = sizeof(DbLinkCondition);
    leaf->linkOperator = QEUnknownLink;
    leaf->nodeKind = DbLinkCondition_ValueNode;
    leaf->value = value;
    leaf->parent = node;
    node->*operand = leaf;
    return DbErr_NoError;
}

enum class OperandKind { Field, Scalar, Other };

OperandKind operandKind(const DbValue* value) {
    if (value == nullptr)
        return OperandKind::Other;
    if (value->kind == DbValueKind_FieldInfo)
        return OperandKind::Field;
    if (value->kind == DbValueKind_Scalar)
        return OperandKind::Scalar;
    return OperandKind::Other;
}

// One operand of the field walk at `node`. A field is handed out unless `skipFields`; the end
// of the operand gives DbErr_EndOfData.
DbResult walkOperandFields(DbLinkCondition* node, Operand operand, Mark visited, bool skipFields,
                           DbFieldInfo** outField, uint32_t side, void* context) {
    // The walk needs both operands present: an operator node with an empty slot counts as not well
    // formed.
    if (!isOperator(node) || node->*operand == nullptr)
        return DbErr_LinkConditionNotWellFormed;
    DbLinkCondition* child = node->*operand;
    if (isValue(child)) {
        switch (operandKind(child->value)) {
        case OperandKind::Field:
            // Marked before the skip test, so a skipped field is not looked at again on the next
            // call.
            node->*visited = 1;
            if (skipFields)
                return DbErr_EndOfData;
            *outField = static_cast<DbFieldInfo*>(child->value->content);
            return DbErr_NoError;
        // A scalar carries no field, so the operand is used up at once.
        case OperandKind::Scalar:
            node->*visited = 1;
            return DbErr_EndOfData;
        case OperandKind::Other:
            return DbErr_OperandNotFieldOrScalar;
        }
    }
    if (isOperator(child) || isEmptyNode(child)) {
        // The child keeps its place in its own marks. This node's mark stays clear while the child
        // still yields fields, so the next call goes back into the same child. An empty child
        // yields none.
        if (child->nextField(outField, side, context) == DbErr_NoError)
            return DbErr_NoError;
        node->*visited = 1;
        return DbErr_EndOfData;
    }
    return DbErr_LinkConditionNotWellFormed;
}

} // namespace

// Clears one of two independent sets of marks, those of the field walk or those of the operator
// walk, so the two walks can overlap. Only operator operands are entered, as value leaves are
// never marked.
DbResult DbLinkCondition::resetVisits(uint32_t which, void* context) {
    if (which == DbLinkTree_SideVisits) {
        leftVisited = 0;
        rightVisited = 0;
    } else {
        nodeVisited = 0;
    }
    if (isOperator(this)) {
        for (DbLinkCondition* operand : {left, right}) {
            if (operand != nullptr && isOperator(operand))
                operand->resetVisits(which, context);
        }
    }
    return DbErr_NoError;
}

DbResult DbLinkCondition::firstNode(DbLinkCondition** outNode, void* context) {
    resetVisits(DbLinkTree_NodeVisits, context);
    return nextNode(outNode, context);
}

// Hands out operator nodes with operands before their parent. For a root with operator operands A
// and B, successive calls give A, B, the root, then DbErr_EndOfData. The marks in the nodes hold
// the position, so start with firstNode or clear the marks first.
DbResult DbLinkCondition::nextNode(DbLinkCondition** outNode, void*) {
    if (outNode == nullptr)
        return DbErr_InvalidArgument;
    // The starting node comes last, so its mark means the walk is over.
    if (nodeVisited != 0)
        return DbErr_EndOfData;
    DbLinkCondition* current = this;
    for (;;) {
        if (isOperator(current)) {
            DbLinkCondition* next = nullptr;
            // Each call descends again from the starting node, left before right, to the first
            // operator whose own operands are all done.
            for (DbLinkCondition* operand : {current->left, current->right}) {
                if (operand != nullptr && isOperator(operand) && operand->nodeVisited == 0) {
                    next = operand;
                    break;
                }
            }
            if (next != nullptr) {
                current = next;
                continue;
            }
        }
        current->nodeVisited = 1;
        *outNode = current;
        return DbErr_NoError;
    }
}

// Hands out one field per call, left operand first. The toSide walk passes over fields that are
// direct left operands, the fromSide walk those on the right; for a = b they give b and a. Any
// other side value gives both.
DbResult DbLinkCondition::nextField(DbFieldInfo** outField, uint32_t side, void* context) {
    if (outField == nullptr)
        return DbErr_InvalidArgument;
    if (leftVisited == 0) {
        const DbResult result =
            walkOperandFields(this, &DbLinkCondition::left, &DbLinkCondition::leftVisited,
                              side == DbLinkTreeNode_toSide, outField, side, context);
        // The end of the left operand is not the end of the walk: it goes on to the right one in
        // the same call.
        if (result != DbErr_EndOfData)
            return result;
    }
    if (rightVisited != 0)
        return DbErr_EndOfData;
    return walkOperandFields(this, &DbLinkCondition::right, &DbLinkCondition::rightVisited,
                             side == DbLinkTreeNode_fromSide, outField, side, context);
}

DbResult DbLinkCondition::firstFieldTable(DbTableInfo** outTable, uint32_t side, void* context) {
    resetVisits(DbLinkTree_SideVisits, context);
    return nextFieldTable(outTable, side, context);
}

// Advances the same marks as nextField, so mixing the two calls moves a single walk forward. A
// table is repeated when several fields belong to it.
DbResult DbLinkCondition::nextFieldTable(DbTableInfo** outTable, uint32_t side, void* context) {
    if (outTable == nullptr)
        return DbErr_InvalidArgument;
    DbFieldInfo* field = nullptr;
    if (const DbResult result = nextField(&field, side, context); result != DbErr_NoError)
        return result;
    if (field == nullptr || field->table == nullptr)
        return DbErr_LinkConditionNotWellFormed;
    *outTable = field->table;
    return DbErr_NoError;
}

DbResult DbLinkCondition::setLeft(DbLinkCondition* subtree, void*) {
    return setOperand(this, &DbLinkCondition::left, subtree);
}

DbResult DbLinkCondition::setRight(DbLinkCondition* subtree, void*) {
    return setOperand(this, &DbLinkCondition::right, subtree);
}

DbResult DbLinkCondition::addLeftValue(DbValue* operand, void*) {
    return addValueOperand(this, &DbLinkCondition::left, operand);
}

DbResult DbLinkCondition::addRightValue(DbValue* operand, void*) {
    return addValueOperand(this, &DbLinkCondition::right, operand);
}

// The memory comes from the caller and must not be null. The node stays empty until a builder
// gives it an operand.
extern "C" DbLinkCondition* InitDbLinkCondition(DbLinkCondition* memory) {
    zxdb::freshRecord(memory);
    memory->linkOperator = QEUnknownLink;
    memory->nodeKind = DbLinkCondition_EmptyNode;
    return memory;
}

namespace {

// Expects a memory node already set to operator kind with both slots free, as CopyDbLinkCondition
// prepares it. Empty operand nodes are not copied.
void copyOperands(DbLinkCondition* memory, const DbLinkCondition* source) {
    struct OperandCopy {
        Operand operand;
        DbResult (DbLinkCondition::*addValue)(DbValue*, void*);
    };
    // Pairs each slot with its builder so that left and right share one loop.
    static constexpr OperandCopy kOperands[] = {
        {&DbLinkCondition::left, &DbLinkCondition::addLeftValue},
        {&DbLinkCondition::right, &DbLinkCondition::addRightValue}};
    for (const OperandCopy& copy : kOperands) {
        const DbLinkCondition* operand = source->*copy.operand;
        if (operand == nullptr)
            continue;
        if (isValue(operand)) {
            // Only fields and scalars are operands; anything else is left out.
            if (operandKind(operand->value) == OperandKind::Other)
                continue;
            DbValue* value = zxdb::newValueCopy(operand->value);
            // The kind and the slot are already right, so only a failed allocation can end up
            // here. The leaf did not take the value, so it is released before the throw.
            if ((memory->*copy.addValue)(value, nullptr) != DbErr_NoError) {
                zxdb::releaseValue(value);
                throw std::bad_alloc();
            }
        } else if (isOperator(operand)) {
            // Recurses through CopyDbLinkCondition, so each nested operator gets a node of its
            // own.
            DbLinkCondition* node = zxdb::heap::newCopy(operand, CopyDbLinkCondition);
            setOperand(memory, copy.operand, node);
        }
    }
}

} // namespace

// Copies a condition into the caller's memory, which is initialised first; a null source therefore
// gives an empty node. Visit marks and the parent link are not taken from the source.
extern "C" DbLinkCondition* CopyDbLinkCondition(DbLinkCondition* memory,
                                                const DbLinkCondition* source) {
    InitDbLinkCondition(memory);
    if (source == nullptr)
        return memory;
    memory->nodeKind = source->nodeKind;
    memory->linkOperator = source->linkOperator;
    if (!isOperator(source))
        return memory;
    // Copying operands can throw with one side already attached, so FreeDbLinkCondition is handed
    // over as the cleanup.
    return zxdb::heap::fillOrRelease(
        memory, [&] { copyOperands(memory, source); }, FreeDbLinkCondition);
}

// Releases what the node holds but not the node itself, whose memory belongs to the caller.
// Operands are heap records, so each is emptied by recursion first and then released.
extern "C" void FreeDbLinkCondition(DbLinkCondition* condition) {
    if (condition == nullptr)
        return;
    for (DbLinkCondition** operand : {&condition->left, &condition->right}) {
        if (*operand != nullptr) {
            FreeDbLinkCondition(*operand);
            zxdb::heap::release(*operand);
        }
    }
    // For a leaf this ends the ownership taken in addValueOperand.
    zxdb::releaseValue(condition->value);
    zxdb::heap::release(condition->reserved);
}
