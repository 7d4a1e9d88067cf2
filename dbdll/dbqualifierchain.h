// A chain of table qualifiers built from names, for asking a driver about what lies below a
// path of qualifiers: each qualifier is the single child of the one before; the first is the
// root and the last the one to pass as the parent qualifier.
#ifndef ZXQE_DBDLL_DBQUALIFIERCHAIN_H
#define ZXQE_DBDLL_DBQUALIFIERCHAIN_H

#include "dbrecord.h"

#include "nqlib/swcharstring.h"

#include <vector>

class DbQualifierChain {
public:
    // False when a qualifier cannot be allocated.
    bool build(const std::vector<NQLib500::SWCharString>& names) noexcept;
    // The last qualifier; null for an empty list of names.
    const DbTableQualifier* last() const noexcept { return last_; }

private:
    DbRecordPtr<DbTableQualifier> root_;
    DbTableQualifier* last_ = nullptr;
};

#endif
