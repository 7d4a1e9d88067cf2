/*
 * Brings a parameter collection up to date in two ways: from driver records, where a new
 * collection is built that reuses old objects by name, or from a finished collection, which
 * replaces the old one outright. Both match by name, let Update carry over and report differences,
 * and derive the added, removed and reordered flags from counts and order. The holder is switched
 * only after the last step that can fail, so until then it points at the old collection.
 */
#include "mergeparameters.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "bstrtext.h"
#include "qeerrorraise.h"
#include "qeparameter.h"
#include "qeparameters.h"
#include "qetable.h"

#include <new>
#include <vector>

namespace {

constexpr const char* kSourceFile = "QETable";

// The old parameter of that name; null for none.
CComPtr<IQEParameter> oldParameterNamed(CQEParameters& old, BSTR name) {
    CComPtr<IQEParameter> found;
    // A failed lookup means the name is new, not that the merge fails.
    if (FAILED(old.get_Item(CComVariant(name ? name : u""), &found)))
        found.Release();
    return found;
}

// Whether the old parameter takes over what the other has; a failing Update counts as none.
bool updated(IQEParameter* old, IQEParameter* other) {
    VARIANT_BOOL changed = VARIANT_FALSE;
    return SUCCEEDED(old->Update(other, &changed)) && changed != VARIANT_FALSE;
}

} // namespace

HRESULT MergeParameterList(DbRecordList<DbParameter>& records, CQESession* session,
                           CQETable* owningTable, CQEParameters*& holder, uint32_t& changes) {
    // The records are the merge's on every path.
    DbRecordList<DbParameter> owned;
    // Swapping the records into a local frees them on the early returns below as well.
    owned.swap(records);
    if (!session || !holder)
        return SetQEError(kSourceFile, 0, E_INVALIDARG, 0, session);
    CQEParameters* made = nullptr;
    HRESULT hr = CQEParameters::CreateInstance(&made, session);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEParameters> result;
    // Attach takes over the reference from CreateInstance without adding one, so an early return
    // drops the half-built collection.
    result.Attach(made);
    // Parameters of a table live as its children; a connection's are held by the collection.
    if (owningTable)
        made->setOwnsRefs(false);
    IQETable* tableFace = owningTable;
    size_t added = 0;
    try {
        std::vector<IQEParameter*> matched;
        for (DbRecordPtr<DbParameter>& record : owned) {
            if (!record)
                continue;
            const CComBSTR name(record->parameterName ? record->parameterName : u"");
            CComPtr<IQEParameter> old = oldParameterNamed(*holder, name);
            // A full parameter is built even when the name is known, because Update compares one
            // parameter with another, not with a record.
            CQEParameter* fresh = nullptr;
            hr = CQEParameter::CreateInstance(&fresh, session, tableFace, record.get());
            if (FAILED(hr))
                return hr;
            if (!old) {
                if (owningTable)
                    owningTable->addChild(fresh);
                hr = made->append(fresh);
                if (FAILED(hr)) {
                    // A connection's parameter that was not appended has no owner, so it is
                    // deleted here; a table's is already its child.
                    if (!owningTable)
                        QEConnectedObject::deleteSubtree(fresh);
                    return hr;
                }
                ++added;
            } else {
                // The temporary goes with its last reference.
                const CComPtr<IQEParameter> temporary(fresh);
                // Plain pointers are enough, as the old collection stays in place until the flags
                // are computed.
                matched.push_back(old);
                if (updated(old, temporary))
                    changes |= QEChange_Modified;
                hr = made->append(old);
                if (FAILED(hr))
                    return hr;
            }
            record.reset();
        }
        // With 3 old parameters, 4 new ones and 2 matches, added is 2; 3 + 2 exceeds 4, so one was
        // removed and the flags are 1 and 2.
        changes |= MergeCountFlags(*holder, added, made->size(), matched);
    } catch (const std::bad_alloc&) {
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    }
    RetireCollection<IQEParameters>(holder);
    holder = made;
    // The reference held by `result` now belongs to the holder.
    result.Detach();
    return S_OK;
}

HRESULT MergeParameterCollection(IQEParameters* newParameters, CQESession* session,
                                 CQEParameters*& holder, uint32_t& changes) {
    if (!newParameters || !session || !holder)
        return SetQEError(kSourceFile, 0, E_INVALIDARG, 0, session);
    // The merge needs the engine's own collection class for size and at, so another implementation
    // of the interface is refused.
    auto* replacement = dynamic_cast<CQEParameters*>(newParameters);
    if (!replacement)
        return SetQEError(kSourceFile, 0, E_INVALIDARG, 0, session);
    size_t added = 0;
    try {
        std::vector<IQEParameter*> matched;
        for (size_t i = 0; i < replacement->size(); ++i) {
            IQEParameter* parameter = replacement->at(i);
            CComBSTR name;
            const HRESULT hr = parameter->get_Name(&name);
            if (FAILED(hr))
                return hr;
            CComPtr<IQEParameter> old = oldParameterNamed(*holder, name);
            if (!old) {
                // Only counted, since the parameter is already in the collection that will take
                // over.
                ++added;
                continue;
            }
            matched.push_back(old);
            if (updated(old, parameter))
                changes |= QEChange_Modified;
        }
        changes |= MergeCountFlags(*holder, added, replacement->size(), matched);
    } catch (const std::bad_alloc&) {
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    }
    // The holder gets a reference of its own, apart from the caller's, before the old collection
    // is let go.
    static_cast<IQEParameters*>(replacement)->AddRef();
    RetireCollection<IQEParameters>(holder);
    holder = replacement;
    return S_OK;
}
