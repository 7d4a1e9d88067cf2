// DbTableQualifier: a node of a qualifier tree. Older size 40 accepted.
#include "freshrecord.h"
#include "heap.h"
#include "sizegate.h"

#include "zxdb_shared/zxdb_dbapi.h"

// A source of size 40 ends before qualifierText, so the test in CopyDbTableQualifier fails (40 <
// 48) and the copy keeps the field's initial value.
static_assert(ZXDB_FIELD_END(DbTableQualifier, qualifierText) == 48);

extern "C" DbTableQualifier* InitDbTableQualifier(DbTableQualifier* memory) {
    return zxdb::freshRecord(memory);
}

// Copies the whole subtree: the array helper gets this same function for the children, so the
// recursion goes as deep as the tree, and each node is judged by its own size. A null source gives
// a fresh node.
extern "C" DbTableQualifier* CopyDbTableQualifier(DbTableQualifier* memory,
                                                  const DbTableQualifier* source) {
    InitDbTableQualifier(memory);
    if (source == nullptr)
        return memory;
    return zxdb::heap::fillOrRelease(
        memory,
        [&] {
            memory->qualifierName = zxdb::heap::duplicate(source->qualifierName);
            if (source->nChildren != 0) {
                // The copies' parent fields stay null.
                memory->children =
                    zxdb::heap::copyRecordArray(source->children, source->nChildren,
                                                CopyDbTableQualifier, FreeDbTableQualifier);
                // Set only once the array exists, so a children copy that does not complete leaves
                // no count without an array behind it.
                memory->nChildren = source->nChildren;
            }
            if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbTableQualifier, qualifierText)))
                memory->qualifierText = zxdb::heap::duplicate(source->qualifierText);
        },
        FreeDbTableQualifier);
}

// Frees the subtree below the node through the same function, but not the node's own memory. The
// count is cleared after the children are released, since the release needs it.
extern "C" void FreeDbTableQualifier(DbTableQualifier* qualifier) {
    if (qualifier == nullptr)
        return;
    zxdb::heap::release(qualifier->qualifierName);
    zxdb::heap::releaseRecordArray(qualifier->children, qualifier->nChildren, FreeDbTableQualifier);
    qualifier->nChildren = 0;
    zxdb::heap::release(qualifier->qualifierText);
}
