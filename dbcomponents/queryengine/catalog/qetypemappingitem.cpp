/*
 * Copies a driver record into an object at creation and answers both properties from that copy, so
 * the getters never go back to the record.
 */
#include "qetypemappingitem.h"

#include "qecollectioncreate.h"
#include "qeplainproperties.h"

namespace {

constexpr const char* kSourceFile = "QETypeMappingItem.cpp";

} // namespace

HRESULT CQETypeMappingItem::Create(CQETypeMappingItem** ppItem, CQESession* session,
                                   const DbTypeMappingItem* record) noexcept {
    return CreateQECollection(
        ppItem, session, kSourceFile, [session, record](CQETypeMappingItem& made) {
            // Set before the record is examined; the getters later pass this session along with
            // their source name.
            made.setQESession(session, true);
            if (!record)
                return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
            made.nativeTypeName = NQLib500::SWCharString(record->nativeTypeName);
            // The driver's number is taken over unchanged, so both numberings have to agree.
            made.mappedType = QEValueTypeEnum(record->mappedType);
            return S_OK;
        });
}

HRESULT CQETypeMappingItem::get_NativeTypeName(BSTR* pName) {
    return GetTextProperty({kSourceFile, getQESession()}, nativeTypeName.view(), pName);
}

HRESULT CQETypeMappingItem::get_MappedType(QEValueTypeEnum* pMappedType) {
    return GetPlainProperty({kSourceFile, getQESession()}, mappedType, pMappedType);
}
