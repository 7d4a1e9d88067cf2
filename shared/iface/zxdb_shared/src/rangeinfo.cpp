// Selection trees: DbRangeInfo nodes (And, Or, one field range, or no content) and the
// DbFieldRange of a field-range node.
#include "dbassert.h"
#include "freshrecord.h"
#include "heap.h"
#include "ownedrecords.h"

#include "zxdb_shared/zxdb_dbapi.h"

namespace {

// Copies and frees selection trees, in which And and Or nodes own child nodes and a field-range
// node owns one DbFieldRange with its field and value. CopyDbRangeInfo and FreeDbRangeInfo recurse
// by passing themselves to the record array helpers. A copy takes over just the content that fits
// the node's kind, while a release looks at children and range alike.
bool isValidKind(int32_t kind) {
    return kind == DbRangeNode_None || kind == DbRangeNode_And || kind == DbRangeNode_Or ||
           kind == DbRangeNode_FieldRange || kind == DbRangeNode_Empty;
}

// Takes the pointer by reference so that the node's own pointer is cleared when the range is
// freed.
void releaseFieldRange(DbFieldRange*& range) {
    if (range == nullptr)
        return;
    zxdb::releaseField(range->field);
    zxdb::releaseValue(range->values);
    zxdb::heap::release(range);
}

} // namespace

extern "C" DbRangeInfo* InitDbRangeInfo(DbRangeInfo* memory) {
    return zxdb::freshRecord(memory);
}

extern "C" DbFieldRange* InitDbFieldRange(DbFieldRange* memory) {
    zxdb::freshRecord(memory);
    memory->rangeOperator = QESelectIfEqual;
    return memory;
}

// A null source still gives a usable range: an empty field, no values and the operator
// QESelectIfEqual.
extern "C" DbFieldRange* CopyDbFieldRange(DbFieldRange* memory, const DbFieldRange* source) {
    InitDbFieldRange(memory);
    return zxdb::heap::fillOrRelease(
        memory,
        [&] {
            // Always a field of its own: an empty one when the source has none.
            memory->field = zxdb::newFieldCopy(source != nullptr ? source->field : nullptr);
            if (source == nullptr)
                return;
            memory->rangeOperator = source->rangeOperator;
            if (source->values != nullptr)
                memory->values = zxdb::newValueCopy(source->values);
        },
        [](DbFieldRange* range) {
            zxdb::releaseField(range->field);
            zxdb::releaseValue(range->values);
        });
}

// An And node that also carries a fieldRange is copied without it, since the switch follows the
// kind alone.
extern "C" DbRangeInfo* CopyDbRangeInfo(DbRangeInfo* memory, const DbRangeInfo* source) {
    InitDbRangeInfo(memory);
    if (source == nullptr)
        return memory;
    memory->nodeKind = source->nodeKind;
    return zxdb::heap::fillOrRelease(
        memory,
        [&] {
            switch (source->nodeKind) {
            case DbRangeNode_None:
            case DbRangeNode_Empty:
                break;
            case DbRangeNode_And:
            case DbRangeNode_Or:
                if (source->nChildren != 0) {
                    memory->children = zxdb::heap::copyRecordArray(
                        source->children, source->nChildren, CopyDbRangeInfo, FreeDbRangeInfo);
                    // Set only after the array exists, so a failed child copy does not leave a
                    // count without children.
                    memory->nChildren = source->nChildren;
                }
                break;
            case DbRangeNode_FieldRange:
                if (source->fieldRange != nullptr)
                    memory->fieldRange = zxdb::heap::newCopy(source->fieldRange, CopyDbFieldRange);
                break;
            default:
                // The copy keeps the unknown kind but gets no content, so freeing it later reports
                // the kind again.
                ZXDB_REPORT("FALSE", "dbapi");
                break;
            }
        },
        FreeDbRangeInfo);
}

// Releases whatever the node holds, whatever its kind says, so that a node that breaks the
// format leaks nothing; an invalid kind is reported.
extern "C" void FreeDbRangeInfo(DbRangeInfo* node) {
    if (node == nullptr)
        return;
    if (!isValidKind(node->nodeKind))
        ZXDB_REPORT("FALSE", "dbapi");
    zxdb::heap::releaseRecordArray(node->children, node->nChildren, FreeDbRangeInfo);
    node->nChildren = 0;
    releaseFieldRange(node->fieldRange);
}
