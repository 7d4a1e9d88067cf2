// The session's factories of the objects that describe a query: links, parameter values and
// their collections, parameter collections, TopN settings, and the planner's join and link
// nodes. Each object is the caller's alone; the session keeps no reference.
#include "qesession.h"

#include "qeerrorraise.h"
#include "qejoinnode.h"
#include "qelink.h"
#include "qelinknode.h"
#include "qeparameters.h"
#include "qeparametervalue.h"
#include "qeparametervalues.h"
#include "qequeryinfo.h"
#include "qetopninfo.h"

namespace {

constexpr const char* kSourceFile = "QESession";

// Runs the class's factory, which hands over one reference, and gives the object to the
// caller: a null out pointer E_POINTER, a factory's failure as it is, no object E_FAIL.
template <class Made, class Face, class Factory>
HRESULT makeForClient(CQESession* session, Face** out, Factory&& factory) {
    if (!out)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
    *out = nullptr;
    Made* made = nullptr;
    const HRESULT hr = factory(&made);
    if (FAILED(hr))
        return hr;
    if (!made)
        return SetQEError(kSourceFile, 0, E_FAIL, 0, session);
    *out = made;
    return S_OK;
}

} // namespace

HRESULT CQESession::CreateLink(IQELink** ppLink) {
    return makeForClient<CQELink>(
        this, ppLink, [this](CQELink** made) { return CQELink::CreateInstance(made, this); });
}

HRESULT CQESession::CreateParameterValue(IQEParameterValue** ppParameterValue) {
    return makeForClient<CQEParameterValue>(
        this, ppParameterValue, [this](CQEParameterValue** made) {
            return CQEParameterValue::CreateInstance(made, this, nullptr, nullptr);
        });
}

HRESULT CQESession::CreateParameterValues(IQEParameterValues** ppParameterValues) {
    return makeForClient<CQEParameterValues>(
        this, ppParameterValues, [this](CQEParameterValues** made) {
            return CQEParameterValues::CreateInstance(made, this);
        });
}

HRESULT CQESession::CreateParameters(IQEParameters** ppParameters) {
    return makeForClient<CQEParameters>(this, ppParameters, [this](CQEParameters** made) {
        return CQEParameters::CreateInstance(made, this);
    });
}

HRESULT CQESession::CreateTopNInfo(IQETopNInfo** ppTopNInfo) {
    return makeForClient<CQETopNInfo>(this, ppTopNInfo, [this](CQETopNInfo** made) {
        return CQETopNInfo::CreateInstance(made, this);
    });
}

HRESULT CQESession::CreateJoinNode(IQEJoinNode** ppJoinNode) {
    return makeForClient<CQEJoinNode>(this, ppJoinNode, [this](CQEJoinNode** made) {
        return CQEJoinNode::CreateInstance(made, this);
    });
}

HRESULT CQESession::CreateLinkNode(IQELinkNode** ppLinkNode) {
    return makeForClient<CQELinkNode>(this, ppLinkNode, [this](CQELinkNode** made) {
        return CQELinkNode::CreateInstance(made, this);
    });
}

HRESULT CQESession::CreateQueryInfo(IQEQueryInfo** ppQueryInfo) {
    return makeForClient<CQEQueryInfo>(this, ppQueryInfo, [this](CQEQueryInfo** made) {
        return CQEQueryInfo::CreateInstance(made, this);
    });
}
