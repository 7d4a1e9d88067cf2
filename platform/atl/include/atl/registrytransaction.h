// Registry transactions (win/registry.h) on the trees of some roots, held for as long as the
// object lives: Commit writes each tree once; what is not committed is dropped when it goes.
#ifndef ZX_ATL_REGISTRYTRANSACTION_H
#define ZX_ATL_REGISTRYTRANSACTION_H

#include "win/registry.h"

#include <utility>
#include <vector>

class CRegistryTransaction {
public:
    CRegistryTransaction() = default;
    ~CRegistryTransaction() { end(FALSE); }
    CRegistryTransaction(const CRegistryTransaction&) = delete;
    CRegistryTransaction& operator=(const CRegistryTransaction&) = delete;

    // Begins a transaction on the tree of the root in the view of sam (per-user roots before
    // machine-wide ones); the failure of the begin, which holds nothing then.
    LSTATUS Begin(HKEY root, REGSAM sam = 0) {
        begun_.reserve(begun_.size() + 1);
        const LSTATUS status = ZxRegBeginTransaction(root, sam);
        if (status == ERROR_SUCCESS)
            begun_.emplace_back(root, sam);
        return status;
    }

    // Ends every begin, the last first, writing what changed; the first failure.
    LSTATUS Commit() { return end(TRUE); }

private:
    LSTATUS end(BOOL commit) noexcept {
        LSTATUS result = ERROR_SUCCESS;
        while (!begun_.empty()) {
            const auto [root, sam] = begun_.back();
            begun_.pop_back();
            const LSTATUS status = ZxRegEndTransaction(root, sam, commit);
            if (result == ERROR_SUCCESS)
                result = status;
        }
        return result;
    }

    std::vector<std::pair<HKEY, REGSAM>> begun_;
};

#endif
