/*
 * Creates query links and implements their property accessors. Getters pass the stored member to
 * shared helpers together with the source name and session, while setters assign directly and
 * report success. The session is set during creation, before the caller can use any getter.
 */
#include "qelink.h"

#include "qecollectioncreate.h"
#include "qeplainproperties.h"

namespace {

constexpr const char* kSourceFile = "QELink";

} // namespace

HRESULT CQELink::CreateInstance(CQELink** ppLink, CQESession* session) noexcept {
    // The lambda is the link's own part of the creation, and its HRESULT tells the helper whether
    // the link can be handed out.
    return CreateQECollection(ppLink, session, kSourceFile, [session](CQELink& made) {
        return made.setQESession(session, true);
    });
}

HRESULT CQELink::get_FromField(IQEField** ppField) {
    return GetObjectProperty({kSourceFile, getQESession()}, fromField.p, ppField);
}

HRESULT CQELink::put_FromField(IQEField* field) {
    // The smart pointer takes a reference on the new field and releases the one it held, so the
    // caller keeps its own reference.
    fromField = field;
    return S_OK;
}

HRESULT CQELink::get_ToField(IQEField** ppField) {
    return GetObjectProperty({kSourceFile, getQESession()}, toField.p, ppField);
}

HRESULT CQELink::put_ToField(IQEField* field) {
    toField = field;
    return S_OK;
}

HRESULT CQELink::get_LinkOperator(QELinkOperatorEnum* pOperator) {
    return GetPlainProperty({kSourceFile, getQESession()}, linkOperator, pOperator);
}

HRESULT CQELink::put_LinkOperator(QELinkOperatorEnum value) {
    linkOperator = value;
    return S_OK;
}

HRESULT CQELink::get_JoinType(QEJoinTypeEnum* pJoinType) {
    return GetPlainProperty({kSourceFile, getQESession()}, joinType, pJoinType);
}

HRESULT CQELink::put_JoinType(QEJoinTypeEnum value) {
    joinType = value;
    return S_OK;
}

HRESULT CQELink::get_EnforceJoin(QETableJoinEnforcedEnum* pEnforceJoin) {
    return GetPlainProperty({kSourceFile, getQESession()}, enforceJoin, pEnforceJoin);
}

HRESULT CQELink::put_EnforceJoin(QETableJoinEnforcedEnum value) {
    enforceJoin = value;
    return S_OK;
}
