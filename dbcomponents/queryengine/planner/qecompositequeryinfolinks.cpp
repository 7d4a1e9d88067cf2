// Links between two nodes of a plan pushed into the nodes: the parent shows the condition as a
// text, and the child selects its rows against a parameter that stands for the parent's value,
// unless its driver cannot take that selection, in which case the child shows the condition
// from its side instead.
#include "qecompositequeryinfopass.h"

#include "bstrtext.h"
#include "fieldtable.h"
#include "qeparameter.h"
#include "qequerynode.h"
#include "qesession.h"

#include "atl/combstr.h"
#include "atl/comvariant.h"
#include "iqefield.h"
#include "nqlib/swcharstring.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

using NQLib500::SWCharString;

namespace {

// The operator of a condition as its text shows it; none for an operator without one.
const char16_t* operatorText(QELinkOperatorEnum linkOperator) noexcept {
    switch (linkOperator) {
    case QEEqualLink:
        return u"=";
    case QENotEqualLink:
        return u"!=";
    case QELessThanLink:
        return u"<";
    case QELessThanOrEqualLink:
        return u"<=";
    case QEGreaterThanLink:
        return u">";
    case QEGreaterThanOrEqualLink:
        return u">=";
    default:
        return u"";
    }
}

// The selection of the child's field against the parent's value, by the operator as the child
// sees it (its field on the left).
QERangeOperatorEnum rangeOperator(QELinkOperatorEnum childOperator) noexcept {
    switch (childOperator) {
    case QENotEqualLink:
        return QESelectIfNotEqual;
    case QELessThanLink:
        return QESelectIfLessThan;
    case QELessThanOrEqualLink:
        return QESelectIfNotGreaterThan;
    case QEGreaterThanLink:
        return QESelectIfGreaterThan;
    case QEGreaterThanOrEqualLink:
        return QESelectIfNotLessThan;
    default:
        return QESelectIfEqual;
    }
}

SWCharString fullNameOf(IQEField& field) {
    CComBSTR name;
    field.get_FullName(&name);
    return SWCharString(BstrView(name));
}

SWCharString serverNameOf(const CQEQueryNode& node) {
    CComBSTR name;
    if (IQEConnection* connection = node.getConnection())
        connection->get_ServerName(&name);
    return SWCharString(BstrView(name));
}

// "field op{?server: other}": a condition on a value another node's rows give.
SWCharString conditionText(IQEField& field, QELinkOperatorEnum linkOperator,
                           const CQEQueryNode& otherNode, IQEField& otherField) {
    SWCharString text = fullNameOf(field);
    text += operatorText(linkOperator);
    text += u"{?";
    text += serverNameOf(otherNode);
    text += u": ";
    text += fullNameOf(otherField);
    text += u"}";
    return text;
}

} // namespace

HRESULT CQECompositeQueryInfo::Pass::pushDownLinks() {
    CComPtr<IQELinks> links;
    HRESULT hr = query.get_Links(&links);
    if (FAILED(hr))
        return hr;
    LONG count = 0;
    if (FAILED(links->get_Count(&count)))
        count = 0;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQELink> link;
        if (SUCCEEDED(links->get_Item(i, &link)) && link && FAILED(hr = pushDownLink(*link)))
            return hr;
    }
    return S_OK;
}

HRESULT CQECompositeQueryInfo::Pass::pushDownLink(IQELink& link) {
    CComPtr<IQEField> fromField, toField;
    link.get_FromField(&fromField);
    link.get_ToField(&toField);
    CQEQueryNode* fromNode = planner.findNodeForField(fromField);
    CQEQueryNode* toNode = planner.findNodeForField(toField);
    if (!fromNode || !toNode || fromNode == toNode)
        return S_OK;
    bool reversed = false;
    if (toNode->isDescendant(fromNode))
        reversed = true;
    else if (!fromNode->isDescendant(toNode))
        return S_OK;
    CQEQueryNode& parent = reversed ? *toNode : *fromNode;
    CQEQueryNode& child = reversed ? *fromNode : *toNode;
    IQEField& parentField = reversed ? *toField : *fromField;
    IQEField& childField = reversed ? *fromField : *toField;

    QELinkOperatorEnum linkOperator = QEUnknownLink;
    link.get_LinkOperator(&linkOperator);
    // The link reads "from op to"; each side's text puts its own field first.
    const QELinkOperatorEnum parentOperator =
        reversed ? MirrorLinkOperator(linkOperator) : linkOperator;
    const QELinkOperatorEnum childOperator =
        reversed ? linkOperator : MirrorLinkOperator(linkOperator);
    AddLinkConditionText(parent, conditionText(parentField, parentOperator, child, childField));

    CComPtr<IQERangeInfoNode> saved;
    HRESULT hr = S_OK;
    if (CComPtr<IQERangeInfoNode> current = child.getRangeInfo())
        if (FAILED(hr = cloneTree(current, saved)))
            return hr;

    CComPtr<IQETable> parentTable;
    GetFieldTable(&parentField, &parentTable);
    if (!parentTable)
        return S_OK;
    DbRecordPtr<DbParameter> record = NewDbRecord<DbParameter>(InitDbParameter);
    if (!record)
        return raise(E_OUTOFMEMORY);
    SWCharString name = serverNameOf(parent);
    name += u": ";
    name += fullNameOf(parentField);
    record->parameterName = DuplicateWideString(name.c_str());
    if (!record->parameterName)
        return raise(E_OUTOFMEMORY);
    CQEParameter* made = nullptr;
    if (FAILED(hr = CQEParameter::CreateInstance(&made, &session, parentTable, record.get())))
        return hr;
    CComPtr<IQEParameter> parameter(static_cast<IQEParameter*>(made));

    CComPtr<IQERangeInfoNode> selection;
    if (FAILED(hr = session.CreateRangeInfoNode(&selection)))
        return hr;
    if (!selection)
        return raise(E_UNEXPECTED);
    if (FAILED(hr = selection->put_Field(&childField)) ||
        FAILED(hr = selection->put_NodeType(QERange_FieldRangeNode)) ||
        FAILED(hr = selection->put_Operator(rangeOperator(childOperator))) ||
        FAILED(hr = selection->put_Value(CComVariant(static_cast<IUnknown*>(parameter.p)))))
        return hr;
    if (CComPtr<IQERangeInfoNode> own = child.getRangeInfo())
        hr = own->AppendANDedCriteria(selection);
    else
        hr = child.setRangeInfo(selection);
    if (FAILED(hr))
        return hr;

    if (child.canPushDownSelection())
        return S_OK;
    // The child's driver cannot select on the parameter: the child keeps the selection it had
    // and shows the condition from its own side.
    if (FAILED(hr = child.setRangeInfo(saved)))
        return hr;
    AddLinkConditionText(child, conditionText(childField, childOperator, parent, parentField));
    return S_OK;
}
