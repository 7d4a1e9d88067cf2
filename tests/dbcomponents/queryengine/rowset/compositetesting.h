// The composite rowset over a tree of rowsets that a test built by hand.
#ifndef ZX_TESTS_ROWSET_COMPOSITETESTING_H
#define ZX_TESTS_ROWSET_COMPOSITETESTING_H

#include "qecompositerowset.h"

#include "atl/comptr.h"

#include <gtest/gtest.h>

namespace zxtest {

// A new composite of the session over the tree under the root, held by the pointer.
inline CComPtr<IQERowset> makeComposite(CQESession* session, IQERowset* root) {
    CQECompositeRowset* made = nullptr;
    EXPECT_EQ(S_OK, CQECompositeRowset::CreateInstance(&made, session, root, false));
    CComPtr<IQERowset> rowset;
    if (made)
        rowset.Attach(made->rowsetFace());
    return rowset;
}

} // namespace zxtest

#endif
