/*
 * Presents a summary operation over another field as a field in its own right. Its properties are
 * computed on each call from the operation and the summarized field: derivationOf sorts the
 * operation into a kind, and the type, size, attributes and precision follow from that kind, while
 * the texts combine a message with the field's full name. The summarized field may itself be a
 * summary, so a call can pass down a whole chain; put_SummarizedField therefore refuses loops and
 * overlong chains.
 */
#include "qesummaryfield.h"

#include "bstrtext.h"
#include "comidentity.h"
#include "qeenumnumber.h"
#include "qeerrorraise.h"
#include "qemessage.h"

#include "atl/combstr.h"
#include "atl/comobject.h"

#include <new>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QESummaryField";

// The deepest chain of summaries over summaries a summary field takes.
constexpr int kMaxSummaryDepth = 256;

// How an operation derives the type, size, attributes and precision of its result.
enum class Derivation {
    Nothing,       // no operation: no type, everything 0
    NumberOfField, // a number with the summarized field's size, attributes and precision
    SameAsField,   // everything the summarized field's
    Count,         // an unsigned 32-bit count
    Statistic,     // a double
};

// Decides for get_DataType and derivedNumber alike, so a new operation needs a case here before it
// has a type, a size or any text. A number without a case counts as no operation.
Derivation derivationOf(int32_t operation) noexcept {
    switch (operation) {
    case QESummaryOp_Sum:
        return Derivation::NumberOfField;
    case QESummaryOp_Average:
    case QESummaryOp_Max:
    case QESummaryOp_Min:
        return Derivation::SameAsField;
    case QESummaryOp_Count:
    case QESummaryOp_DistinctCount:
        return Derivation::Count;
    case QESummaryOp_StandardDev:
    case QESummaryOp_PopStandardDev:
    case QESummaryOp_Variance:
    case QESummaryOp_PopVariance:
        return Derivation::Statistic;
    default:
        return Derivation::Nothing;
    }
}

// The string ids of an operation's name prefix and description follow its value.
constexpr uint32_t kFirstNamePrefix = 101;
// Added to the operation's number: an operation numbered 3 would take 104 for its name prefix and
// 114 for its description.
constexpr uint32_t kFirstDescription = 111;

// Guards both message lookups, so that no message id is built from a number that derivationOf does
// not recognize.
bool hasTexts(int32_t operation) noexcept {
    return derivationOf(operation) != Derivation::Nothing;
}

} // namespace

HRESULT CQESummaryField::CreateInstance(CQESummaryField** ppField, CQESession* session,
                                        IQEField* summarized,
                                        QESummaryOpTypeEnum operation) noexcept {
    if (!ppField)
        return E_POINTER;
    *ppField = nullptr;
    CComObject<CQESummaryField>* made = nullptr;
    if (FAILED(CComObject<CQESummaryField>::CreateInstance(&made)) || !made)
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    made->AddRef();
    made->setQESession(session, true);
    // May be null: the getters then fall back to empty text, an unknown type for operations that
    // copy it, or 0.
    made->summarizedField = summarized;
    made->summaryOperation = EnumNumber(operation);
    *ppField = made;
    return S_OK;
}

HRESULT CQESummaryField::raise(HRESULT hr) const noexcept {
    return SetQEError(kSourceFile, 0, hr, 0, getQESession());
}

// A missing field gives empty text, and a failure of get_FullName is not reported. For a summary
// over a summary this fetches the inner one's description, so the texts nest.
SWCharString CQESummaryField::summarizedFullName() const {
    CComBSTR fullName;
    if (summarizedField)
        summarizedField->get_FullName(&fullName);
    return SWCharString(BstrView(fullName));
}

SWCharString CQESummaryField::description() const {
    const SWCharString fullName = summarizedFullName();
    if (fullName.isEmpty() || !hasTexts(summaryOperation))
        return SWCharString();
    SWCharString text =
        LoadQEMessage(kFirstDescription + uint32_t(summaryOperation), getQESession());
    // Puts the field's full name into the message text loaded for the operation.
    FormatMessageArgument(text, fullName);
    return text;
}

// ---- IQEField -------------------------------------------------------------------------------

HRESULT CQESummaryField::get_Name(BSTR* pName) {
    if (!pName)
        return raise(E_POINTER);
    *pName = nullptr;
    try {
        SWCharString name;
        // Unlike the description, the name does not need a summarized field: the prefix is then
        // followed by empty parentheses. With prefix P and full name F the result is P(F).
        if (hasTexts(summaryOperation)) {
            name = LoadQEMessage(kFirstNamePrefix + uint32_t(summaryOperation), getQESession());
            name.append(u'(');
            name.append(summarizedFullName().view());
            name.append(u')');
        }
        return CopyToBstr(name.view(), pName);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
}

HRESULT CQESummaryField::get_Description(BSTR* pDescription) {
    if (!pDescription)
        return raise(E_POINTER);
    *pDescription = nullptr;
    try {
        return CopyToBstr(description().view(), pDescription);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
}

HRESULT CQESummaryField::get_FullName(BSTR* pFullName) {
    // Full name and description are the same text, which is also empty when there is no operation
    // or the summarized field has no full name.
    return get_Description(pFullName);
}

HRESULT CQESummaryField::get_IsConstant(VARIANT_BOOL* pIsConstant) {
    if (!pIsConstant)
        return raise(E_POINTER);
    *pIsConstant = VARIANT_FALSE;
    // The summary is constant exactly when its field says so. The output is set again on failure
    // because the inner call may have written to it; the other forwarding getters do the same.
    if (summarizedField && FAILED(summarizedField->get_IsConstant(pIsConstant)))
        *pIsConstant = VARIANT_FALSE;
    return S_OK;
}

HRESULT CQESummaryField::get_DataType(QEValueTypeEnum* pDataType) {
    if (!pDataType)
        return raise(E_POINTER);
    *pDataType = QEUnknownValue;
    // A sum reports the general number type whatever the field's type, while average, maximum and
    // minimum report the field's own type.
    switch (derivationOf(summaryOperation)) {
    case Derivation::NumberOfField:
    case Derivation::Statistic:
        *pDataType = QENumberValue;
        break;
    case Derivation::Count:
        *pDataType = QEInt32uValue;
        break;
    case Derivation::SameAsField:
        if (summarizedField && FAILED(summarizedField->get_DataType(pDataType)))
            *pDataType = QEUnknownValue;
        break;
    case Derivation::Nothing:
        break;
    }
    return S_OK;
}

// Shared by the size, attributes and precision getters, which pass the matching getter of the
// summarized field. That getter is called only for kinds that copy from the field; for the others
// isSize tells the size, which has a fixed value, from the two properties that are 0.
HRESULT CQESummaryField::derivedNumber(LONG* out,
                                       HRESULT (STDMETHODCALLTYPE IQEField::*getter)(LONG*),
                                       bool isSize) const {
    if (!out)
        return raise(E_POINTER);
    *out = 0;
    switch (derivationOf(summaryOperation)) {
    case Derivation::NumberOfField:
    case Derivation::SameAsField:
        if (summarizedField && FAILED((summarizedField.p->*getter)(out)))
            *out = 0;
        break;
    // 4 bytes for the unsigned 32-bit count; a statistic below is a double of 8 bytes.
    case Derivation::Count:
        *out = isSize ? 4 : 0;
        break;
    case Derivation::Statistic:
        *out = isSize ? 8 : 0;
        break;
    case Derivation::Nothing:
        break;
    }
    return S_OK;
}

HRESULT CQESummaryField::get_FieldSize(LONG* pFieldSize) {
    return derivedNumber(pFieldSize, &IQEField::get_FieldSize, true);
}

HRESULT CQESummaryField::get_Attributes(LONG* pAttributes) {
    return derivedNumber(pAttributes, &IQEField::get_Attributes, false);
}

HRESULT CQESummaryField::get_Precision(LONG* pPrecision) {
    return derivedNumber(pPrecision, &IQEField::get_Precision, false);
}

HRESULT CQESummaryField::get_FieldKind(QEFieldKindEnum* pFieldKind) {
    if (!pFieldKind)
        return raise(E_POINTER);
    *pFieldKind = QEFieldKind_SummaryField;
    return S_OK;
}

HRESULT CQESummaryField::get_Id(BSTR* pId) {
    if (!pId)
        return raise(E_POINTER);
    return CopyToBstr(id.view(), pId);
}

HRESULT CQESummaryField::get_CanBeProcessedOnServer(VARIANT_BOOL* pCanBeProcessed) {
    if (!pCanBeProcessed)
        return raise(E_POINTER);
    *pCanBeProcessed = VARIANT_FALSE;
    if (summarizedField && FAILED(summarizedField->get_CanBeProcessedOnServer(pCanBeProcessed)))
        *pCanBeProcessed = VARIANT_FALSE;
    return S_OK;
}

HRESULT CQESummaryField::put_CanBeProcessedOnServer(VARIANT_BOOL canBeProcessed) {
    // Passed on to the summarized field, whose result is dropped: the call returns S_OK even when
    // the field refuses or none is set.
    if (summarizedField)
        summarizedField->put_CanBeProcessedOnServer(canBeProcessed);
    return S_OK;
}

HRESULT CQESummaryField::put_Description(BSTR) {
    return raise(E_NOTIMPL);
}

HRESULT CQESummaryField::get_FieldLineage(ULONG* pFieldLineage) {
    if (!pFieldLineage)
        return raise(E_POINTER);
    *pFieldLineage = 0;
    return S_OK;
}

HRESULT CQESummaryField::reserved3() {
    return S_OK;
}
HRESULT CQESummaryField::reserved2() {
    return S_OK;
}
HRESULT CQESummaryField::reserved1() {
    return S_OK;
}

// ---- IQESummaryField ------------------------------------------------------------------------

HRESULT CQESummaryField::get_SummaryOperation(QESummaryOpTypeEnum* pOperation) {
    if (!pOperation)
        return raise(E_POINTER);
    SetEnumNumber(pOperation, summaryOperation);
    return S_OK;
}

HRESULT CQESummaryField::put_SummaryOperation(QESummaryOpTypeEnum operation) {
    const int32_t number = EnumNumber(operation);
    // Refused before the assignment, so the earlier operation stays in force.
    if (number == QESummaryOp_None)
        return raise(E_INVALIDARG);
    summaryOperation = number;
    return S_OK;
}

HRESULT CQESummaryField::get_SummarizedField(IQEField** ppField) {
    if (!ppField)
        return raise(E_POINTER);
    *ppField = nullptr;
    // An unset field is an error here and not a null result, so callers cannot take S_OK with a
    // null pointer.
    if (!summarizedField)
        return raise(E_FAIL);
    return summarizedField.CopyTo(ppField);
}

HRESULT CQESummaryField::put_SummarizedField(IQEField* field) {
    // Every property walks down the chain of summarized fields, so a chain that leads back to
    // this field (a summary of itself) or runs deeper than any summary a query can use would
    // recurse without end: both are refused and the field kept.
    CComPtr<IQEField> link = field;
    // Depth 0 is the new field itself. A plain field under 255 summaries takes depths 0 to 255 and
    // passes; one more summary reaches depth 256 and is refused. A null field skips the loop and
    // clears the summarized field.
    for (int depth = 0; link; ++depth) {
        if (depth >= kMaxSummaryDepth || IsSameObject(link, static_cast<IQESummaryField*>(this)))
            return raise(E_INVALIDARG);
        CComQIPtr<IQESummaryField> summary(link);
        // Cleared before the next step, so the loop ends at a field that is not a summary or has
        // nothing below it. The summary pointer keeps the current object alive meanwhile.
        link = nullptr;
        // For this class the member is read directly, because get_SummarizedField would raise an
        // error for an unset field, which here is just the end of the chain.
        if (auto* ours = dynamic_cast<CQESummaryField*>(summary.p))
            link = ours->summarizedField;
        else if (summary)
            summary->get_SummarizedField(&link);
    }
    // Reached only when the whole chain has been walked, so a refused field changes nothing.
    summarizedField = field;
    return S_OK;
}
