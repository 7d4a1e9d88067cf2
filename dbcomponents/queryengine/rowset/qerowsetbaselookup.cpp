// The rowset base's side of child lookups: the selection a child builds from its link tree and
// its ancestors' values, and the questions the batch lookups ask of a parent.
#include "qerowsetbase.h"

HRESULT CQERowsetBase::initRootBatchLookup() {
    if (usesBatchLookup())
        maxRecordsToCache = kCacheAllRecords;
    return S_OK;
}

HRESULT CQERowsetBase::getColumnValues(IQERowsetColumn*, VARIANT*) {
    return E_NOTIMPL;
}

bool CQERowsetBase::hasMoreLookupBatches(int64_t nBatches) {
    // size x batches < cached, without forming the product.
    const uint64_t size = getBatchLookupSize();
    const uint64_t cached = numRecordsCached > 0 ? uint64_t(numRecordsCached) : 0;
    if (nBatches <= 0 || size == 0)
        return cached > 0;
    return uint64_t(nBatches) < (cached + size - 1) / size;
}

HRESULT CQERowsetBase::buildLookupRangeInfo(IQELinkNode*, IQERangeInfoNode** tree, bool) {
    if (tree)
        *tree = nullptr;
    return E_NOTIMPL;
}

HRESULT CQERowsetBase::linkFieldValue(IQEField*, VARIANT*, bool) {
    return E_NOTIMPL;
}

bool CQERowsetBase::compareVariants(const VARIANT&, const VARIANT&) {
    return false;
}

bool LookupValueOrder::operator()(const CComVariant& a, const CComVariant& b) const {
    return CQERowsetBase::compareVariants(a, b);
}

HRESULT CQERowsetBase::refreshLookupRangeInfo() {
    return E_NOTIMPL;
}
