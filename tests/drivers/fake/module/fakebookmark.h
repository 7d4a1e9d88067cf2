// What a bookmark handle points at: a row of a rowset.
#ifndef ZXDB_FAKE_FAKEBOOKMARK_H
#define ZXDB_FAKE_FAKEBOOKMARK_H

#include "fakerowset.h"

namespace zxfake {

struct FakeBookmark {
    FakeRowset* rowset;
    int64_t row;
};

} // namespace zxfake

#endif
