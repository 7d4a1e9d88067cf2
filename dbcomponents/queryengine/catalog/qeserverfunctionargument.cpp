/*
 * Takes the name and value type of one driver argument record when the object is created and hands
 * them out through two getters; there is no setter.
 */
#include "qeserverfunctionargument.h"

#include "qecollectioncreate.h"
#include "qeplainproperties.h"

namespace {

constexpr const char* kSourceFile = "QEServerFunctionArgument.cpp";

} // namespace

HRESULT CQEServerFunctionArgument::Create(CQEServerFunctionArgument** ppArgument,
                                          CQESession* session,
                                          const DbServerFunctionArgument* record) noexcept {
    return CreateQECollection(ppArgument, session, kSourceFile,
                              [session, record](CQEServerFunctionArgument& made) {
                                  made.setQESession(session, true);
                                  // Checked before the first read of the record. The error is
                                  // raised for the session, whereas the argument collection
                                  // returns its own null record error without raising it.
                                  if (!record)
                                      return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
                                  made.name = NQLib500::SWCharString(record->argumentName);
                                  // Passed through as the driver gives it, also outside the
                                  // enumeration.
                                  made.dataType = QEValueTypeEnum(record->valueType);
                                  return S_OK;
                              });
}

HRESULT CQEServerFunctionArgument::get_Name(BSTR* pName) {
    return GetTextProperty({kSourceFile, getQESession()}, name.view(), pName);
}

HRESULT CQEServerFunctionArgument::get_DataType(QEValueTypeEnum* pDataType) {
    // The stored value was cast, not checked, so a caller may get a number that QEValueTypeEnum
    // has no name for and needs a default case.
    return GetPlainProperty({kSourceFile, getQESession()}, dataType, pDataType);
}
