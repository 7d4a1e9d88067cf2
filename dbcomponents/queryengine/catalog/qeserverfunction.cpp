/*
 * Turns one driver function record into an object of the session whose getters then answer from
 * what was stored at creation. init() does all the work: it takes the plain values first, then
 * builds the argument collection and, if the record has one, the type mapping as objects of their
 * own. A failure in either of them is returned, so no partly described function counts as created.
 */
#include "qeserverfunction.h"

#include "qecollectioncreate.h"
#include "qeplainproperties.h"
#include "qeserverfunctionarguments.h"
#include "qetypemappingitems.h"

using namespace zx::qe;
using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEServerFunction.cpp";

} // namespace

HRESULT CQEServerFunction::Create(CQEServerFunction** ppFunction, CQESession* session,
                                  const DbServerFunction* record,
                                  const SWCharString& categoryName) noexcept {
    return CreateQECollection(ppFunction, session, kSourceFile, [&](CQEServerFunction& made) {
        return made.init(session, record, categoryName);
    });
}

HRESULT CQEServerFunction::init(CQESession* session, const DbServerFunction* record,
                                const SWCharString& category) {
    setQESession(session, true);
    if (!record)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
    categoryName = category;
    name = SWCharString(record->functionName);
    // Passed through as the driver gives them, also outside the enumerations.
    returnType = QEValueTypeEnum(record->returnType);
    attributes = record->attributes;
    CQEServerFunctionArguments* madeArguments = nullptr;
    HRESULT hr = CQEServerFunctionArguments::Create(&madeArguments, session, record);
    if (FAILED(hr))
        return hr;
    // Create hands back one reference in a raw pointer; Attach takes it over without adding
    // another. This happens only after success, so arguments never holds the result of a failed
    // call.
    arguments.Attach(madeArguments);
    // Without a mapping both members keep their defaults: a null typeMappingInfo and an index of
    // 0. An index of 0 therefore does not by itself show that a mapping exists;
    // get_TypeMappingInfo does.
    if (record->typeMapping) {
        typeMappingArgumentIndex = int32_t(record->typeMapping->argumentIndex);
        CQETypeMappingItems* mapping = nullptr;
        hr = CQETypeMappingItems::Create(&mapping, session, record->typeMapping);
        if (FAILED(hr))
            return hr;
        typeMappingInfo.Attach(mapping);
    }
    return S_OK;
}

HRESULT CQEServerFunction::get_Name(BSTR* pName) {
    return GetTextProperty({kSourceFile, getQESession()}, name.view(), pName);
}

HRESULT CQEServerFunction::get_ReturnType(QEValueTypeEnum* pReturnType) {
    return GetPlainProperty({kSourceFile, getQESession()}, returnType, pReturnType);
}

HRESULT CQEServerFunction::get_Arguments(IQEServerFunctionArguments** ppArguments) {
    return GetObjectProperty({kSourceFile, getQESession()}, arguments.p, ppArguments);
}

HRESULT CQEServerFunction::get_Attributes(LONG* pAttributes) {
    // The stored word is unsigned and the property is a signed LONG, so a word with its top bit
    // set, such as 0x80000000, reads as a negative number. Test its bits, not its sign.
    return GetPlainProperty({kSourceFile, getQESession()}, attributes, pAttributes);
}

HRESULT CQEServerFunction::get_TypeMappingInfo(IQETypeMappingItems** ppItems) {
    return GetObjectProperty({kSourceFile, getQESession()}, typeMappingInfo.p, ppItems);
}

HRESULT CQEServerFunction::get_TypeMappingArgumentIndex(LONG* pIndex) {
    return GetPlainProperty({kSourceFile, getQESession()}, typeMappingArgumentIndex, pIndex);
}

HRESULT CQEServerFunction::get_CategoryName(BSTR* pName) {
    return GetTextProperty({kSourceFile, getQESession()}, categoryName.view(), pName);
}
