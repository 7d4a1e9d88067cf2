// The C forms of the join-tree helpers: each forwards to the member function of the same name,
// and refuses a null node with DbErr_InvalidArgument.
#include "zxdb_shared/zxdb_dbjointree.h"

#include <cstring>

namespace {

template <class Node, class Member, class... Args>
DbResult forward(Node* node, Member member, Args... args) {
    // Only the node is checked here; the other arguments reach the member function as the caller
    // gave them, null or not. Node is deduced as const for the getters that take a const node, and
    // Member is a separate parameter, so const and non-const member functions both fit.
    if (node == nullptr)
        return DbErr_InvalidArgument;
    return (node->*member)(args...);
}

// The type word and the tag sit at the same offsets in both node records.
static_assert(offsetof(DbLinkTreeNode, joinType) == offsetof(DbLinkCondition, linkOperator));
// A tag at a different offset in one record would make the tag accessors read or overwrite some
// other field of it, so a layout change has to fail at compile time.
static_assert(offsetof(DbLinkTreeNode, tag) == offsetof(DbLinkCondition, tag));
// Both offsets are taken from DbLinkTreeNode and hold for DbLinkCondition through the assertions
// above. That is why the four accessors below can take a void pointer without asking which kind of
// node it is.
constexpr size_t kTypeOffset = offsetof(DbLinkTreeNode, joinType);
constexpr size_t kTagOffset = offsetof(DbLinkTreeNode, tag);

template <class T>
DbResult readWord(const void* node, size_t offset, T* out) {
    // T comes from the out pointer and sets how many bytes are copied: 4 for the type word, 8 for
    // the tag. It must therefore match the width of the field at that offset. On a null argument
    // nothing is written to the output.
    if (node == nullptr || out == nullptr)
        return DbErr_InvalidArgument;
    // Copying bytes avoids treating the address as a T object, which the untyped pointer gives no
    // grounds for.
    std::memcpy(out, static_cast<const unsigned char*>(node) + offset, sizeof(T));
    return DbErr_NoError;
}

template <class T>
DbResult writeWord(void* node, size_t offset, T word) {
    if (node == nullptr)
        return DbErr_InvalidArgument;
    // The width follows the type of the word passed in, so widening the uint32_t parameter of
    // DbLinkTreeSetType would make this write run on into the bytes after the type word.
    std::memcpy(static_cast<unsigned char*>(node) + offset, &word, sizeof(T));
    return DbErr_NoError;
}

} // namespace

extern "C" {

// Gives joinType for a join node and linkOperator for a condition node. The unnamed last parameter
// is ignored.
DbResult DbLinkTreeGetType(const void* node, uint32_t* outType, void*) {
    return readWord(node, kTypeOffset, outType);
}

// The value is stored unchecked, so the caller must pass one that suits the kind of node.
DbResult DbLinkTreeSetType(void* node, uint32_t type, void*) {
    return writeWord(node, kTypeOffset, type);
}

DbResult DbLinkTreeGetTag(const void* node, uint64_t* outTag, void*) {
    return readWord(node, kTagOffset, outTag);
}

DbResult DbLinkTreeSetTag(void* node, uint64_t tag, void*) {
    return writeWord(node, kTagOffset, tag);
}

// For DbLinkTreeNode and firstJoin this defines DbLinkTreeNode_firstJoin, which returns
// forward(node, &DbLinkTreeNode::firstJoin, outNode, context). The body refers to node by name, so
// each parameter list must call its first parameter that. An overloaded member function would not
// work here, because its address alone does not tell the compiler which overload is meant.
#define ZXDB_FORWARD(Node, name, params, args)                                                     \
    DbResult Node##_##name params {                                                                \
        return forward(node, &Node::name, ZXDB_UNPACK args);                                       \
    }
// The argument list arrives in parentheses so that its commas do not split it into several macro
// arguments. Placing this name in front of it forms a macro call that drops the parentheses:
// (which, context) becomes which, context.
#define ZXDB_UNPACK(...) __VA_ARGS__

// Arguments are passed by position, so the second list must follow the order of the member
// function's parameters, with node left out.
ZXDB_FORWARD(DbLinkTreeNode, resetVisits, (DbLinkTreeNode * node, uint32_t which, void* context),
             (which, context))
ZXDB_FORWARD(DbLinkTreeNode, firstJoin,
             (DbLinkTreeNode * node, DbLinkTreeNode** outNode, void* context), (outNode, context))
ZXDB_FORWARD(DbLinkTreeNode, nextJoin,
             (DbLinkTreeNode * node, DbLinkTreeNode** outNode, void* context), (outNode, context))
ZXDB_FORWARD(DbLinkTreeNode, firstTable,
             (DbLinkTreeNode * node, DbTableInfo** outTable, void* context), (outTable, context))
ZXDB_FORWARD(DbLinkTreeNode, nextTable,
             (DbLinkTreeNode * node, DbTableInfo** outTable, void* context), (outTable, context))
ZXDB_FORWARD(DbLinkTreeNode, getLinkCondition,
             (const DbLinkTreeNode* node, DbLinkCondition** outCondition, void* context),
             (outCondition, context))
ZXDB_FORWARD(DbLinkTreeNode, getToSide,
             (const DbLinkTreeNode* node, DbLinkTreeNode** outSubtree, void* context),
             (outSubtree, context))
ZXDB_FORWARD(DbLinkTreeNode, getFromSideKind,
             (const DbLinkTreeNode* node, uint32_t* outKind, void* context), (outKind, context))
ZXDB_FORWARD(DbLinkTreeNode, getToSideKind,
             (const DbLinkTreeNode* node, uint32_t* outKind, void* context), (outKind, context))
ZXDB_FORWARD(DbLinkTreeNode, getFromSideTable,
             (const DbLinkTreeNode* node, DbTableInfo** outTable, void* context),
             (outTable, context))
ZXDB_FORWARD(DbLinkTreeNode, getToSideTable,
             (const DbLinkTreeNode* node, DbTableInfo** outTable, void* context),
             (outTable, context))
ZXDB_FORWARD(DbLinkTreeNode, setFromSide,
             (DbLinkTreeNode * node, DbLinkTreeNode* subtree, void* context), (subtree, context))
ZXDB_FORWARD(DbLinkTreeNode, setToSide,
             (DbLinkTreeNode * node, DbLinkTreeNode* subtree, void* context), (subtree, context))
ZXDB_FORWARD(DbLinkTreeNode, addFromSideTable,
             (DbLinkTreeNode * node, DbTableInfo* table, void* context), (table, context))
ZXDB_FORWARD(DbLinkTreeNode, addToSideTable,
             (DbLinkTreeNode * node, DbTableInfo* table, void* context), (table, context))
ZXDB_FORWARD(DbLinkTreeNode, setLinkCondition,
             (DbLinkTreeNode * node, DbLinkCondition* condition, void* context),
             (condition, context))

ZXDB_FORWARD(DbLinkCondition, resetVisits, (DbLinkCondition * node, uint32_t which, void* context),
             (which, context))
ZXDB_FORWARD(DbLinkCondition, firstNode,
             (DbLinkCondition * node, DbLinkCondition** outNode, void* context), (outNode, context))
ZXDB_FORWARD(DbLinkCondition, nextNode,
             (DbLinkCondition * node, DbLinkCondition** outNode, void* context), (outNode, context))
ZXDB_FORWARD(DbLinkCondition, nextField,
             (DbLinkCondition * node, DbFieldInfo** outField, uint32_t side, void* context),
             (outField, side, context))
ZXDB_FORWARD(DbLinkCondition, firstFieldTable,
             (DbLinkCondition * node, DbTableInfo** outTable, uint32_t side, void* context),
             (outTable, side, context))
ZXDB_FORWARD(DbLinkCondition, nextFieldTable,
             (DbLinkCondition * node, DbTableInfo** outTable, uint32_t side, void* context),
             (outTable, side, context))
ZXDB_FORWARD(DbLinkCondition, setLeft,
             (DbLinkCondition * node, DbLinkCondition* subtree, void* context), (subtree, context))
ZXDB_FORWARD(DbLinkCondition, setRight,
             (DbLinkCondition * node, DbLinkCondition* subtree, void* context), (subtree, context))
ZXDB_FORWARD(DbLinkCondition, addLeftValue, (DbLinkCondition * node, DbValue* value, void* context),
             (value, context))
ZXDB_FORWARD(DbLinkCondition, addRightValue,
             (DbLinkCondition * node, DbValue* value, void* context), (value, context))

#undef ZXDB_UNPACK
#undef ZXDB_FORWARD

} // extern "C"
