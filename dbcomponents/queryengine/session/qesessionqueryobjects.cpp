// The session's factories of the objects that describe a query: links, parameter values and
// their collections, parameter collections, TopN settings, and the planner's join and link
// nodes. Each object is the caller's alone; the session keeps no reference.
#include "qesession.h"

#include "qejoinnode.h"
#include "qelink.h"
#include "qelinknode.h"
#include "qeparameters.h"
#include "qeparametervalue.h"
#include "qeparametervalues.h"
#include "qequeryinfo.h"
#include "qetopninfo.h"

// The factories here share one pattern: handOut gets the caller's interface pointer and a lambda
// that makes the object with this session. The class is named explicitly because it cannot be
// deduced from the interface pointer, and CreateInstance needs a pointer to the class.
HRESULT CQESession::CreateLink(IQELink** ppLink) {
    return handOut<CQELink>(ppLink,
                            [this](CQELink** made) { return CQELink::CreateInstance(made, this); });
}

HRESULT CQESession::CreateParameterValue(IQEParameterValue** ppParameterValue) {
    // The two null arguments mean that the value is made with nothing but its session.
    return handOut<CQEParameterValue>(ppParameterValue, [this](CQEParameterValue** made) {
        return CQEParameterValue::CreateInstance(made, this, nullptr, nullptr);
    });
}

HRESULT CQESession::CreateParameterValues(IQEParameterValues** ppParameterValues) {
    return handOut<CQEParameterValues>(ppParameterValues, [this](CQEParameterValues** made) {
        return CQEParameterValues::CreateInstance(made, this);
    });
}

// The collection gets the session alone and is not tied here to a query.
HRESULT CQESession::CreateParameters(IQEParameters** ppParameters) {
    return handOut<CQEParameters>(ppParameters, [this](CQEParameters** made) {
        return CQEParameters::CreateInstance(made, this);
    });
}

HRESULT CQESession::CreateTopNInfo(IQETopNInfo** ppTopNInfo) {
    return handOut<CQETopNInfo>(
        ppTopNInfo, [this](CQETopNInfo** made) { return CQETopNInfo::CreateInstance(made, this); });
}

// The node is made on its own; placing it in a tree is left to the caller, as it is for
// CreateLinkNode.
HRESULT CQESession::CreateJoinNode(IQEJoinNode** ppJoinNode) {
    return handOut<CQEJoinNode>(
        ppJoinNode, [this](CQEJoinNode** made) { return CQEJoinNode::CreateInstance(made, this); });
}

HRESULT CQESession::CreateLinkNode(IQELinkNode** ppLinkNode) {
    return handOut<CQELinkNode>(
        ppLinkNode, [this](CQELinkNode** made) { return CQELinkNode::CreateInstance(made, this); });
}

// Making a query info here does not enter it in a saved session: saveObject writes the ones that
// the save state has collected, and the same holds for links.
HRESULT CQESession::CreateQueryInfo(IQEQueryInfo** ppQueryInfo) {
    return handOut<CQEQueryInfo>(ppQueryInfo, [this](CQEQueryInfo** made) {
        return CQEQueryInfo::CreateInstance(made, this);
    });
}
