// Whether another connection can stand for a semantic-view connection: the same view, in a state
// this one can serve, with a timestamp not later than this one's and the same connection
// parameters.
#include "qeomnivarconnection.h"

#include "bstrtext.h"
#include "qemessage.h"
#include "qeomnivarerrors.h"
#include "qeparameter.h"
#include "qeparameters.h"
#include "qeproperties.h"
#include "variantcompare.h"

#include "atl/combstr.h"
#include "atl/comvariant.h"
#include "win/oleauto.h"

using NQLib500::SWCharString;

namespace {

// The logon property of the name; S_FALSE (and null) when the connection has none of that name.
HRESULT findLogonProperty(IQEProperties* logon, const SWCharString& name,
                          CComPtr<IQEProperty>& property) {
    // Released first so that the call below does not write over a reference still held.
    property.Release();
    const HRESULT hr = logon->get_Item(CComVariant(name.c_str()), &property);
    // A bad index and a success without an object both mean "no such name". S_FALSE lets
    // matchesConnection tell that from a real failure, which is returned as it came.
    if (hr == DISP_E_BADINDEX || (SUCCEEDED(hr) && !property)) {
        property.Release();
        return S_FALSE;
    }
    return hr;
}

// A null collection counts as zero connections and is no failure.
HRESULT connectionCount(IQEConnections* connections, LONG& count) {
    count = 0;
    return connections ? connections->get_Count(&count) : S_OK;
}

} // namespace

// The answer is in allowed; the result is S_OK on every path. With this connection closed and the
// other open for design only the match is refused; with the two states swapped it goes on to the
// child counts.
HRESULT CQEOmnivarConnection::statesAllowMatch(IQEConnection* other, bool& allowed) {
    allowed = false;
    QEConnectionStateEnum otherState = QEConnectionClosed;
    // A state that cannot be read is taken as closed, which asks the least of this connection.
    if (FAILED(other->get_State(&otherState)))
        otherState = QEConnectionClosed;
    if (otherState == QEConnectionOpen && state != QEConnectionOpen)
        return S_OK;
    if (otherState == QEConnectionOpenDesignOnly && state == QEConnectionClosed)
        return S_OK;
    // An open other gets past the first test only when this connection is open too, so the child
    // counts matter just for the remaining states.
    if (otherState != QEConnectionOpen) {
        // The other's data connections are made and this one's are not.
        CComPtr<IQEConnections> otherChildren;
        LONG otherCount = 0;
        // If the other's children cannot be had or counted, this test is passed over and does not
        // refuse the match.
        if (SUCCEEDED(other->get_ChildConnectionsNoLoad(&otherChildren)) &&
            SUCCEEDED(connectionCount(otherChildren, otherCount)) && otherCount >= 1) {
            LONG ownCount = 0;
            if (FAILED(connectionCount(childConnections, ownCount)) || ownCount < 1)
                return S_OK;
        }
    }
    allowed = true;
    return S_OK;
}

// The tests run in the order state, view id, time stamp, parameters, and the first that fails ends
// the call. No match is S_OK with pMatches false; a failure code means that the question could not
// be answered.
HRESULT CQEOmnivarConnection::matchesConnection(IQEConnection* other, uint8_t,
                                                VARIANT_BOOL* pMatches) {
    if (!pMatches)
        return raiseOmnivar(E_POINTER);
    *pMatches = VARIANT_FALSE;
    if (!other)
        return raiseOmnivar(E_POINTER);
    bool allowed = false;
    HRESULT hr = statesAllowMatch(other, allowed);
    if (FAILED(hr) || !allowed)
        return hr;

    CComPtr<IQEProperties> otherLogon;
    hr = other->get_LogonProperties(&otherLogon);
    if (FAILED(hr))
        return hr;
    if (!otherLogon)
        return S_OK;
    // The property names come from the string table. An empty name means the text could not be
    // loaded, which is an error and not a mismatch.
    const SWCharString idName = LoadQEMessage(kQEQuorixIdName, getQESession());
    if (idName.isEmpty())
        return raiseOmnivar(E_FAIL);
    CComPtr<IQEProperty> otherIdProperty;
    hr = findLogonProperty(otherLogon, idName, otherIdProperty);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    CComVariant otherId;
    hr = otherIdProperty->get_Value(&otherId);
    if (FAILED(hr))
        return hr;
    // An id that is not text reads as empty and so matches nothing. The view borrows the text of
    // otherId, which has to stay alive until the comparison is done.
    const std::u16string_view otherText =
        otherId.vt == VT_BSTR ? BstrView(otherId.bstrVal) : std::u16string_view();
    // Two connections without an id do not share a view.
    if (quorixID.isEmpty() || otherText != quorixID.view())
        return S_OK;

    const SWCharString stampName = LoadQEMessage(kQEQuorixTimeStampName, getQESession());
    if (stampName.isEmpty())
        return raiseOmnivar(E_FAIL);
    CComPtr<IQEProperties> ownLogon;
    hr = get_LogonProperties(&ownLogon);
    if (FAILED(hr))
        return hr;
    // A failed lookup of the time stamp on either side is returned as a failure, whereas a missing
    // id was only a mismatch.
    CComPtr<IQEProperty> otherStamp;
    CComPtr<IQEProperty> ownStamp;
    hr = otherLogon->get_Item(CComVariant(stampName.c_str()), &otherStamp);
    if (SUCCEEDED(hr))
        hr = ownLogon->get_Item(CComVariant(stampName.c_str()), &ownStamp);
    if (FAILED(hr))
        return hr;
    CComVariant otherTime;
    CComVariant ownTime;
    hr = otherStamp->get_Value(&otherTime);
    if (SUCCEEDED(hr))
        hr = ownStamp->get_Value(&ownTime);
    if (FAILED(hr))
        return hr;
    // This connection's view may be newer than the other's, not older.
    const HRESULT order = VariantCompare(ownTime, otherTime, QEDatetimeValue, true);
    // Own stamp 10:00 against 09:00 gives greater and goes on, as do equal stamps; any other
    // result of the comparison is no match.
    if (order != VARCMP_EQ && order != VARCMP_GT)
        return S_OK;

    bool same = true;
    // With parameter changes recorded on this connection the parameters are not compared, and same
    // keeps its true.
    if (conParameterChanges == QEChange_None) {
        hr = parametersMatch(other, same);
        if (FAILED(hr))
            return hr;
    }
    *pMatches = same ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Parameters are paired by name after the counts are found equal, so their order does not matter:
// A, B matches B, A. A missing name or a first difference leaves matched false with S_OK.
HRESULT CQEOmnivarConnection::parametersMatch(IQEConnection* other, bool& matched) {
    matched = false;
    CComPtr<IQEParameters> otherParameters;
    HRESULT hr = other->get_ConnectionParameters(&otherParameters);
    if (FAILED(hr))
        return hr;
    LONG otherCount = 0;
    if (otherParameters) {
        hr = otherParameters->get_Count(&otherCount);
        if (FAILED(hr))
            return hr;
    }
    if (!conParameters)
        return S_OK;
    IQEParameters* own = conParameters;
    LONG ownCount = 0;
    hr = own->get_Count(&ownCount);
    if (FAILED(hr))
        return hr;
    if (ownCount != otherCount)
        return S_OK;
    // A null otherParameters leaves otherCount at zero, so the loop body never meets it.
    for (LONG i = 0; i < otherCount; ++i) {
        CComPtr<IQEParameter> theirs;
        hr = otherParameters->get_Item(CComVariant(i), &theirs);
        if (FAILED(hr))
            return hr;
        CComBSTR name;
        hr = theirs->get_Name(&name);
        if (FAILED(hr))
            return hr;
        CComPtr<IQEParameter> mine;
        hr = own->get_Item(CComVariant(name.m_str ? name.m_str : u""), &mine);
        if (hr == DISP_E_BADINDEX || (SUCCEEDED(hr) && !mine))
            return S_OK;
        if (FAILED(hr))
            return hr;
        // The comparison is a method of the engine's own class, not called through the interface,
        // hence the cast; a parameter of another implementation is an error.
        auto* engineParameter = dynamic_cast<CQEParameter*>(mine.p);
        if (!engineParameter)
            return raiseOmnivar(E_FAIL);
        VARIANT_BOOL differs = VARIANT_FALSE;
        hr = engineParameter->update(theirs, true, &differs);
        if (FAILED(hr))
            return hr;
        if (differs != VARIANT_FALSE)
            return S_OK;
    }
    matched = true;
    return S_OK;
}
