// QESelectionCache: what a rowset reads of a selection it tests on every record, read once per
// query: each node's type, an And or Or node's children, a field range's column, data type,
// operator and operand (resolved when it refers to no field of the record, a range value's
// bounds read). Entries are made as the test first reaches their node, so that a node an And or
// Or never reaches is never read. The rowset empties the cache whenever the selection or its
// columns may have changed: at each execution and restart, and when the columns go.
#ifndef ZXQE_ROWSET_QESELECTIONCACHE_H
#define ZXQE_ROWSET_QESELECTIONCACHE_H

#include "qerangevalue.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqerangeinfonode.h"

#include <memory>
#include <vector>

class CQERowsetColumn;

struct QESelectionCacheEntry {
    QERangeNodeTypeEnum type = QERange_AndNode;
    // And, Or: one slot per child, in order, each made when first reached.
    std::vector<CComPtr<IQERangeInfoNode>> childNodes;
    std::vector<std::unique_ptr<QESelectionCacheEntry>> children;
    // A field range.
    CQERowsetColumn* column = nullptr;
    QEValueTypeEnum dataType = QEUnknownValue;
    QERangeOperatorEnum op = QESelectIfEqual;
    // As the node gives it when it refers to fields of the record (resolved for each record),
    // else resolved.
    CComVariant operand;
    bool resolvedPerRecord = false;
    // The operand is a range value: its bounds.
    bool isRange = false;
    QERangeBounds bounds;
};

class QESelectionCache {
public:
    // The slot of the selection's root entry (empty until made); a selection other than the
    // one cached replaces it.
    std::unique_ptr<QESelectionCacheEntry>& rootFor(IQERangeInfoNode* selection) {
        if (selection != selection_) {
            root_.reset();
            selection_ = selection;
        }
        return root_;
    }
    void clear() noexcept {
        root_.reset();
        selection_.Release();
    }

private:
    // Held, so that the address stays the selection's.
    CComPtr<IQERangeInfoNode> selection_;
    std::unique_ptr<QESelectionCacheEntry> root_;
};

#endif
