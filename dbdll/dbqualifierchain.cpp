/*
 * Links one new qualifier per name below the previous one: for names a, b, root_ owns a, a's only
 * child is b, and last_ points to b.
 */
#include "dbqualifierchain.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <cstdlib>

bool DbQualifierChain::build(const std::vector<NQLib500::SWCharString>& names) noexcept {
    for (const NQLib500::SWCharString& name : names) {
        auto* qualifier = static_cast<DbTableQualifier*>(std::malloc(sizeof(DbTableQualifier)));
        if (!qualifier)
            return false;
        // Initialised before it is owned, so an early return frees a record with defined fields.
        DbRecordPtr<DbTableQualifier> owned(InitDbTableQualifier(qualifier));
        qualifier->qualifierName = DuplicateWideString(name.c_str());
        if (!qualifier->qualifierName)
            return false;
        if (last_) {
            last_->children =
                static_cast<DbTableQualifier**>(std::malloc(sizeof(DbTableQualifier*)));
            if (!last_->children)
                return false;
            qualifier->parent = last_;
            // Ownership passes to the parent only once its child array exists.
            last_->children[0] = owned.release();
            last_->nChildren = 1;
        } else {
            root_ = std::move(owned);
        }
        last_ = qualifier;
    }
    return true;
}
