// Opening a query: the query is planned afresh, one driver rowset is made per plan node and the
// rowsets are joined into a hierarchy by the nodes' parent links; the root is wrapped in a
// composite rowset when the client asks for one flat rowset, and moved to its first record. And
// the tables a plan of the query uses. Nothing of a plan outlives the call: the rowsets keep
// their nodes' query infos, the planner and its nodes go.
#include "qequeryinfo.h"

#include "dbrefptr.h"
#include "qecompositequeryinfo.h"
#include "qecompositerowset.h"
#include "qeconnection.h"
#include "qeerrorraise.h"
#include "qequerynode.h"
#include "qerowset.h"
#include "qerowsetbase.h"
#include "qesession.h"
#include "simpleqetables.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqerowsethierarchy.h"
#include "iqerowsets.h"
#include "win/oleauto.h"

#include <new>

namespace {

constexpr const char* kSourceFile = "QEQueryInfo";

// A plan without a root node: the query names no field, table or link.
constexpr HRESULT kNothingToOpen = ZX_HR(0x80049002u);

// What MoveFirst may answer without failing the open: the rowset is empty, or a lookup value
// of a child was null.
bool moveFirstTolerated(HRESULT hr) noexcept {
    return hr == CQERowsetBase::kRowsetEmpty || hr == CQERowsetBase::kLinkValueNull;
}

bool hasOption(QEOpenRowsetOptionEnum options, QEOpenRowsetOptionEnum bit) noexcept {
    return (uint32_t(options) & uint32_t(bit)) != 0;
}

// The number of child rowsets of a rowset (its ChildRowsets' Count); 0 when it cannot tell.
LONG childRowsetCount(IQERowset* rowset) {
    CComPtr<IQERowsets> children;
    LONG count = 0;
    if (FAILED(rowset->get_ChildRowsets(&children)) || !children ||
        FAILED(children->get_Count(&count)))
        return 0;
    return count;
}

} // namespace

HRESULT CQEQueryInfo::buildRowsetTree(CQEQueryNode* node, IQERowset** rowset, CQESession* session,
                                      const VARIANT& clientBindingInfo, CQEQueryInfo* queryInfo) {
    if (!rowset)
        return raise(E_POINTER);
    *rowset = nullptr;
    if (!node || !queryInfo)
        return raise(E_POINTER);

    // Held here until the subtree is complete: a failure below releases it with every child
    // attached so far.
    CComPtr<IQERowset> made;
    if (node->usingRowsetTable()) {
        const HRESULT hr = node->openRowsetTableRowset(&made, clientBindingInfo);
        if (FAILED(hr))
            return hr;
        if (!made)
            return raise(E_UNEXPECTED);
    } else {
        auto* connection = dynamic_cast<CQEConnection*>(node->getConnection());
        CQEQueryInfo* nodeQuery = node->getQueryInfo();
        if (!connection || !nodeQuery)
            return raise(E_UNEXPECTED);
        // The driver rowset registers itself as a child of the node's query info.
        CQERowset* driverRowset = nullptr;
        const HRESULT hr = CQERowset::CreateInstance(&driverRowset, session, connection, nodeQuery);
        if (FAILED(hr))
            return hr;
        made.Attach(driverRowset->rowsetFace());
    }

    CComQIPtr<IQERowsetHierarchy> hierarchy(made);
    if (hierarchy) {
        hierarchy->put_ChildLookupOrder(node->getChildLookupOrder());
        hierarchy->put_DoOuterJoinWithParent(node->getDoOuterJoinWithParent() ? VARIANT_TRUE
                                                                              : VARIANT_FALSE);
    }

    for (const auto& childNode : node->getChildren()) {
        CComPtr<IQERowset> child;
        HRESULT hr =
            buildRowsetTree(childNode.get(), &child, session, clientBindingInfo, queryInfo);
        if (FAILED(hr))
            return hr;
        if (!child)
            return raise(E_UNEXPECTED);
        const CComPtr<IQELinkNode> link = childNode->getParentLink();
        if (!hierarchy)
            return raise(E_POINTER);
        // The planner's link tree goes with the planner; the client's query keeps it for the
        // child rowset that tests its rows against it.
        if (link) {
            try {
                queryInfo->keepAlive(link);
            } catch (const std::bad_alloc&) {
                return raise(E_OUTOFMEMORY);
            }
        }
        hr = hierarchy->AttachChildRowset(child, link);
        if (FAILED(hr))
            return hr;
    }
    *rowset = made.Detach();
    return S_OK;
}

HRESULT CQEQueryInfo::openRowset(QEOpenRowsetOptionEnum options, IQERowset** rowset,
                                 const VARIANT& clientBindingInfo) {
    if (!rowset)
        return raise(E_POINTER);
    *rowset = nullptr;
    // A query over semantic views is opened by the views' own rowset, which comes with them.
    if (usesOmnivar())
        return E_NOTIMPL;

    caseSensitive = hasOption(options, QEOpenRowset_CaseSensitiveStringData);
    DbRefPtr<CQECompositeQueryInfo> planner(new (std::nothrow) CQECompositeQueryInfo(
        hasOption(options, QEOpenRowset_ScrollableCursorRequired),
        hasOption(options, QEOpenRowset_BookmarksRequired), caseSensitive,
        hasOption(options, QEOpenRowset_Asynchronous)));
    if (!planner)
        return raise(E_OUTOFMEMORY);
    HRESULT hr = planner->build(qeSession, this, 0, 0);
    if (FAILED(hr))
        return hr;
    CQEQueryNode* root = planner->getRoot();
    if (!root)
        return raise(kNothingToOpen);

    CComVariant bindings;
    hr = bindings.Copy(&clientBindingInfo);
    if (FAILED(hr))
        return hr;
    CComPtr<IQERowset> tree;
    hr = buildRowsetTree(root, &tree, qeSession, bindings, this);
    if (FAILED(hr))
        return hr;
    if (!tree)
        return raise(E_UNEXPECTED);
    // The root of a batch-lookup hierarchy keeps every record it reads.
    if (auto* rootRowset = dynamic_cast<CQERowsetBase*>(tree.p)) {
        hr = rootRowset->initRootBatchLookup();
        if (FAILED(hr))
            return hr;
    }

    CComPtr<IQERowset> result;
    if (hasOption(options, QEOpenRowset_CreateComposite) && childRowsetCount(tree) > 0) {
        CQECompositeRowset* composite = nullptr;
        hr = CQECompositeRowset::CreateInstance(&composite, qeSession, tree, caseSensitive);
        if (FAILED(hr))
            return hr;
        result.Attach(composite->rowsetFace());
    } else {
        result = tree;
    }
    if (!result)
        return raise(E_UNEXPECTED);
    *rowset = result.Detach();
    return S_OK;
}

namespace {

// The common body of both opens: the rowset made, given the binding information when asked,
// moved to its first record unless the query reads semantic views, and handed out; a failure
// releases it.
template <class Prepare>
HRESULT openAndMoveFirst(CQEQueryInfo& query, QEOpenRowsetOptionEnum options,
                         const VARIANT& bindings, IQERowset** ppRowset, Prepare&& prepare) {
    CComPtr<IQERowset> rowset;
    HRESULT hr = query.openRowset(options, &rowset, bindings);
    if (FAILED(hr))
        return hr;
    if (rowset && !query.usesOmnivar()) {
        hr = prepare(*rowset.p);
        if (FAILED(hr))
            return hr;
        hr = rowset->MoveFirst();
        if (FAILED(hr) && !moveFirstTolerated(hr))
            return hr;
    }
    if (!rowset)
        return SetQEError(kSourceFile, 0, E_FAIL, 0, query.getQESession());
    *ppRowset = rowset.Detach();
    return S_OK;
}

} // namespace

HRESULT CQEQueryInfo::OpenRowset(QEOpenRowsetOptionEnum openRowsetOptions, IQERowset** ppRowset) {
    if (!ppRowset)
        return raise(E_POINTER);
    *ppRowset = nullptr;
    const CComVariant none;
    return openAndMoveFirst(*this, openRowsetOptions, none, ppRowset,
                            [](IQERowset&) { return S_OK; });
}

HRESULT CQEQueryInfo::OpenRowsetWithBindingInfo(VARIANT clientBindingInfoArray,
                                                QEOpenRowsetOptionEnum openRowsetOptions,
                                                IQERowset** ppRowset) {
    if (!ppRowset)
        return raise(E_POINTER);
    *ppRowset = nullptr;
    return openAndMoveFirst(*this, openRowsetOptions, clientBindingInfoArray, ppRowset,
                            [&clientBindingInfoArray](IQERowset& rowset) {
                                return rowset.SetupClientBindingInfo(clientBindingInfoArray);
                            });
}

HRESULT CQEQueryInfo::CalculateUsedTables(IQETables** ppTables) {
    if (!ppTables)
        return raise(E_POINTER);
    *ppTables = nullptr;
    DbRefPtr<CQECompositeQueryInfo> planner(new (std::nothrow)
                                                CQECompositeQueryInfo(false, false, false, false));
    if (!planner)
        return raise(E_OUTOFMEMORY);
    HRESULT hr = planner->build(qeSession, this, 1, 0);
    if (FAILED(hr))
        return hr;
    CQEQueryNode* root = planner->getRoot();
    if (!root)
        return raise(E_FAIL);
    CSimpleQETables* list = nullptr;
    hr = CSimpleQETables::Create(&list, qeSession, false, true);
    if (FAILED(hr) || !list)
        return raise(FAILED(hr) ? hr : E_OUTOFMEMORY);
    root->collectTables(*list);
    *ppTables = list;
    return S_OK;
}
