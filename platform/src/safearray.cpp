/*
 * Implements the SAFEARRAY functions on the C heap: a descriptor block with a hidden prefix, and a
 * separate zero-filled data block. Creation goes through descriptor, bounds and data in that
 * order, and destruction releases the elements, then the data, then the descriptor. The kind flags
 * in fFeatures decide how an element is copied and freed, so the element helpers and the public
 * calls share one mask. The lock count in the descriptor is changed atomically, and the destroying
 * calls refuse while it is not zero.
 */
#include "varianttypes.h"
#include "win/oleauto.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Our descriptors carry 16 bytes before the SAFEARRAY; the element type is in the last four.
constexpr size_t kPrefix = 16;
constexpr ULONG kMaxLocks = 65535;
constexpr size_t kMaxDataBytes = 0xFFFFFFFFu; // array data is addressed with 32-bit sizes
// The flags that say what an element owns. With none of them set, elements are plain bytes that
// are copied as they are and need no release.
constexpr USHORT kKindFlags = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD;
// With one of these set, descriptor and data did not come from our heap, so the destroying calls
// must not pass them to free.
constexpr USHORT kCallerMemory = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;

// SAFEARRAY already contains one bound, so only cDims - 1 are added: 3 dimensions need two more.
// cDims must be at least 1, or the subtraction wraps.
size_t descriptorBytes(UINT cDims) {
    return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
}

// Writes into the prefix, so psa must come from SafeArrayAllocDescriptor; a bare SAFEARRAY has no
// such bytes in front of it.
void storeVartype(SAFEARRAY* psa, VARTYPE vt) {
    const DWORD v = vt;
    std::memcpy(reinterpret_cast<char*>(psa) - sizeof v, &v, sizeof v);
}

// Meaningful only when FADF_HAVEVARTYPE is set, as the flag tells that the prefix was filled.
VARTYPE storedVartype(const SAFEARRAY* psa) {
    DWORD v;
    std::memcpy(&v, reinterpret_cast<const char*>(psa) - sizeof v, sizeof v);
    return VARTYPE(v);
}

USHORT kindFlags(VARTYPE vt) {
    switch (vt) {
    case VT_BSTR:
        return FADF_BSTR;
    case VT_UNKNOWN:
        return FADF_UNKNOWN;
    case VT_DISPATCH:
        return FADF_DISPATCH;
    case VT_VARIANT:
        return FADF_VARIANT;
    default:
        return 0;
    }
}

// Multiplies the sizes of the dimensions; false when the product would pass kMaxDataBytes. A
// dimension of size 0 makes the count 0.
bool elementCount(const SAFEARRAY* psa, size_t& count) {
    count = 1;
    for (USHORT d = 0; d < psa->cDims; ++d) {
        const size_t n = psa->rgsabound[d].cElements;
        // Divides before multiplying, so the product cannot overflow: for 65536 x 65536 the second
        // round compares 65536 with 4294967295 / 65536 = 65535 and fails.
        if (n != 0 && count > kMaxDataBytes / n)
            return false;
        count *= n;
    }
    return true;
}

// Gives atomic access to the plain cLocks field, so threads can lock and unlock one array at the
// same time.
std::atomic_ref<ULONG> lockCount(SAFEARRAY* psa) {
    return std::atomic_ref<ULONG>(psa->cLocks);
}

// Raises or lowers the lock count by one; E_UNEXPECTED when it is at the most or at 0.
HRESULT stepLockCount(SAFEARRAY* psa, bool up) {
    if (!psa)
        return E_INVALIDARG;
    auto locks = lockCount(psa);
    ULONG current = locks.load();
    do {
        // A failed exchange reloads `current`, so the limit is tested again on the fresh value and
        // the count can neither pass kMaxLocks nor fall below 0.
        if (up ? current >= kMaxLocks : current == 0)
            return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(current, up ? current + 1 : current - 1));
    return S_OK;
}

// *out = read(bound of dimension nDim), the dimensions counted from 1.
template <class Read>
HRESULT getBound(SAFEARRAY* psa, UINT nDim, LONG* out, Read read) {
    if (!psa || !out)
        return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *out = read(psa->rgsabound[nDim - 1]);
    return S_OK;
}

bool isLocked(SAFEARRAY* psa) {
    return lockCount(psa).load() != 0;
}

char* elementAt(const SAFEARRAY* psa, size_t index) {
    return static_cast<char*>(psa->pvData) + index * psa->cbElements;
}

// Turns one index per dimension into a byte offset, with the first dimension varying fastest. For
// bounds of 3 elements from 0 and 2 elements from 1, the indices (2, 2) give 2 * 1 + 1 * 3 =
// element 5.
HRESULT elementOffset(const SAFEARRAY* psa, const LONG* indices, size_t& offset) {
    size_t index = 0, stride = 1;
    for (USHORT d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = psa->rgsabound[d];
        // Taken in 64 bits because the difference of two LONGs can exceed 32: index 2147483647
        // with lower bound -2147483648 gives 4294967295.
        const int64_t relative = int64_t(indices[d]) - b.lLbound;
        if (relative < 0 || relative >= int64_t(b.cElements))
            return DISP_E_BADINDEX;
        index += size_t(relative) * stride;
        stride *= b.cElements;
    }
    offset = index * psa->cbElements;
    return S_OK;
}

// Copies by byte length, so embedded zeros and odd lengths survive. Callers handle a null string
// themselves, since a null result here means out of memory to them.
BSTR copyBstr(BSTR s) {
    return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
}

// Frees what the elements own and leaves them empty (null strings and interfaces, VT_EMPTY).
void releaseElements(SAFEARRAY* psa) {
    size_t count;
    if (!psa->pvData || !elementCount(psa, count))
        return;
    const USHORT kind = psa->fFeatures & kKindFlags;
    for (size_t i = 0; i < count; ++i) {
        char* p = elementAt(psa, i);
        if (kind & FADF_BSTR) {
            // Pointers are moved with memcpy here and in the other helpers, as the element is only
            // known as raw bytes.
            BSTR s;
            std::memcpy(&s, p, sizeof s);
            SysFreeString(s);
            // A cleared slot can be released again without harm and can take a new copy, which
            // SafeArrayCopyData relies on.
            std::memset(p, 0, sizeof s);
        } else if (kind & FADF_VARIANT) {
            VariantClear(reinterpret_cast<VARIANT*>(p));
        } else if (kind & (FADF_UNKNOWN | FADF_DISPATCH)) {
            IUnknown* u;
            std::memcpy(&u, p, sizeof u);
            if (u)
                u->Release();
            std::memset(p, 0, sizeof u);
        }
    }
}

// Copies one element from src to the (empty) element at dst.
HRESULT copyElement(USHORT kind, size_t size, const char* src, char* dst) {
    if (kind & FADF_BSTR) {
        BSTR s;
        std::memcpy(&s, src, sizeof s);
        BSTR copy = s ? copyBstr(s) : nullptr;
        if (s && !copy)
            return E_OUTOFMEMORY;
        std::memcpy(dst, &copy, sizeof copy);
    } else if (kind & FADF_VARIANT) {
        // The destination may be a caller's uninitialised memory, and VariantCopy clears its
        // destination first; without this it would act on garbage.
        VariantInit(reinterpret_cast<VARIANT*>(dst));
        return VariantCopy(reinterpret_cast<VARIANT*>(dst), reinterpret_cast<const VARIANT*>(src));
    } else if (kind & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* u;
        std::memcpy(&u, src, sizeof u);
        // The copy holds its own reference, so source and destination are released independently.
        if (u)
            u->AddRef();
        std::memcpy(dst, &u, sizeof u);
    } else {
        std::memcpy(dst, src, size);
    }
    return S_OK;
}

// Runs f on the element at the indices with the array locked.
template <class F>
HRESULT withElement(SAFEARRAY* psa, LONG* indices, F f) {
    if (!psa || !indices)
        return E_INVALIDARG;
    if (psa->fFeatures & FADF_RECORD)
        return E_NOTIMPL;
    size_t offset;
    HRESULT hr = elementOffset(psa, indices, offset);
    // The index is checked before locking, so a bad index or a failed lock returns with no lock to
    // undo.
    if (FAILED(hr) || FAILED(hr = SafeArrayLock(psa)))
        return hr;
    // The result of f is kept until after the unlock, so a failing f does not leave the array
    // locked.
    hr = psa->pvData ? f(static_cast<char*>(psa->pvData) + offset) : E_UNEXPECTED;
    SafeArrayUnlock(psa);
    return hr;
}

} // namespace

extern "C" {

HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut) {
    // cDims is stored in a USHORT, hence the upper limit.
    if (!ppsaOut || cDims == 0 || cDims > 0xFFFF)
        return E_INVALIDARG;
    // Zero filling gives a descriptor with no data, no locks and no flags; without the
    // caller-memory flags SafeArrayDestroyDescriptor will free it.
    auto* block = static_cast<char*>(std::calloc(1, kPrefix + descriptorBytes(cDims)));
    if (!block)
        return E_OUTOFMEMORY;
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
    psa->cDims = USHORT(cDims);
    *ppsaOut = psa;
    return S_OK;
}

HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut) {
    // Tested before anything is allocated, so a refused type leaves nothing to free.
    if (!zx::oa::isArrayElementType(vt))
        return E_INVALIDARG;
    const HRESULT hr = SafeArrayAllocDescriptor(cDims, ppsaOut);
    if (FAILED(hr))
        return hr;
    SAFEARRAY* psa = *ppsaOut;
    psa->cbElements = ULONG(zx::oa::valueSize(vt));
    psa->fFeatures = USHORT(kindFlags(vt) | FADF_HAVEVARTYPE);
    storeVartype(psa, vt);
    return S_OK;
}

HRESULT SafeArrayAllocData(SAFEARRAY* psa) {
    if (!psa)
        return E_INVALIDARG;
    size_t count;
    if (!elementCount(psa, count) || (psa->cbElements && count > kMaxDataBytes / psa->cbElements))
        return E_OUTOFMEMORY;
    const size_t bytes = count * psa->cbElements;
    // All zero bits are a valid empty element: a null string, a null interface or VT_EMPTY. An
    // array of no elements still gets one byte, so pvData is not null and differs from an array
    // without data.
    void* data = std::calloc(1, bytes ? bytes : 1);
    if (!data)
        return E_OUTOFMEMORY;
    psa->pvData = data;
    return S_OK;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    SAFEARRAY* psa = nullptr;
    if (!rgsabound || FAILED(SafeArrayAllocDescriptorEx(vt, cDims, &psa)))
        return nullptr;
    // The descriptor call has already refused a zero or too large cDims, so the copy fits the
    // bounds allocated.
    std::memcpy(psa->rgsabound, rgsabound, cDims * sizeof(SAFEARRAYBOUND));
    if (FAILED(SafeArrayAllocData(psa))) {
        // pvData is still null here, so the descriptor is all there is to free.
        SafeArrayDestroyDescriptor(psa);
        return nullptr;
    }
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroyData(SAFEARRAY* psa) {
    if (!psa)
        return E_INVALIDARG;
    if (isLocked(psa))
        return DISP_E_ARRAYISLOCKED;
    releaseElements(psa);
    // In caller memory the elements are released and emptied, but the block and pvData stay in
    // place.
    if (!(psa->fFeatures & kCallerMemory)) {
        std::free(psa->pvData);
        psa->pvData = nullptr;
    }
    return S_OK;
}

HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa) {
    if (!psa)
        return E_INVALIDARG;
    if (isLocked(psa))
        return DISP_E_ARRAYISLOCKED;
    // Steps back over the prefix to the address calloc returned.
    if (!(psa->fFeatures & kCallerMemory))
        std::free(reinterpret_cast<char*>(psa) - kPrefix);
    return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa)
        return S_OK;
    // A null array counts as destroyed, while a locked one is refused before any element is
    // released.
    if (isLocked(psa))
        return DISP_E_ARRAYISLOCKED;
    const HRESULT hr = SafeArrayDestroyData(psa);
    return FAILED(hr) ? hr : SafeArrayDestroyDescriptor(psa);
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
    return psa ? psa->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    return getBound(psa, nDim, plLbound, [](const SAFEARRAYBOUND& b) { return b.lLbound; });
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    return getBound(psa, nDim, plUbound, [](const SAFEARRAYBOUND& b) {
        // Computed in 64 bits to avoid overflow on the way. Lower bound 1 with 5 elements gives 5;
        // an empty dimension from 0 gives -1.
        return LONG(int64_t(b.lLbound) + int64_t(b.cElements) - 1);
    });
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt)
        return E_INVALIDARG;
    // The stored type comes first because it is exact. The kind flags are the fallback, and an
    // array with neither, such as plain numbers from a bare descriptor, has no type to report.
    const USHORT f = psa->fFeatures;
    if (f & FADF_HAVEVARTYPE)
        *pvt = storedVartype(psa);
    else if (f & FADF_BSTR)
        *pvt = VT_BSTR;
    else if (f & FADF_UNKNOWN)
        *pvt = VT_UNKNOWN;
    else if (f & FADF_DISPATCH)
        *pvt = VT_DISPATCH;
    else if (f & FADF_VARIANT)
        *pvt = VT_VARIANT;
    else if (f & FADF_RECORD)
        *pvt = VT_RECORD;
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    return stepLockCount(psa, true);
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    return stepLockCount(psa, false);
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData)
        return E_INVALIDARG;
    // On success the lock stays held until SafeArrayUnaccessData, which keeps the array from being
    // destroyed while the pointer is in use.
    const HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr))
        return hr;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

// Takes no lock, so the caller must keep the data in place, for example with SafeArrayLock, as
// long as it uses the pointer.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
    if (!psa || !rgIndices || !ppvData)
        return E_INVALIDARG;
    size_t offset;
    const HRESULT hr = elementOffset(psa, rgIndices, offset);
    if (FAILED(hr))
        return hr;
    *ppvData = static_cast<char*>(psa->pvData) + offset;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!pv)
        return E_INVALIDARG;
    // pv receives a copy the caller owns and must release. What pv held before is overwritten, not
    // freed.
    return withElement(psa, rgIndices, [&](char* element) {
        return copyElement(psa->fFeatures & kKindFlags, psa->cbElements, element,
                           static_cast<char*>(pv));
    });
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    // Needed before withElement makes its own check, because the flags are read first.
    if (!psa)
        return E_INVALIDARG;
    const USHORT kind = psa->fFeatures & kKindFlags;
    // For strings and interfaces pv is the BSTR or interface pointer itself, not its address as in
    // SafeArrayGetElement, so null is a value there. Other kinds are read through pv.
    if (!pv && !(kind & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)))
        return E_INVALIDARG;
    return withElement(psa, rgIndices, [&](char* element) -> HRESULT {
        if (kind & FADF_VARIANT)
            return VariantCopy(reinterpret_cast<VARIANT*>(element), static_cast<VARIANT*>(pv));
        if (kind & FADF_BSTR) {
            // Copied before the old string is freed, so running out of memory leaves the element
            // as it was.
            BSTR copy = pv ? copyBstr(static_cast<BSTR>(pv)) : nullptr;
            if (pv && !copy)
                return E_OUTOFMEMORY;
            BSTR old;
            std::memcpy(&old, element, sizeof old);
            SysFreeString(old);
            std::memcpy(element, &copy, sizeof copy);
            return S_OK;
        }
        if (kind & (FADF_UNKNOWN | FADF_DISPATCH)) {
            auto* fresh = static_cast<IUnknown*>(pv);
            // The new reference is taken before the old one is dropped; storing the object already
            // there could otherwise destroy it.
            if (fresh)
                fresh->AddRef();
            IUnknown* old;
            std::memcpy(&old, element, sizeof old);
            if (old)
                old->Release();
            std::memcpy(element, &fresh, sizeof fresh);
            return S_OK;
        }
        std::memcpy(element, pv, psa->cbElements);
        return S_OK;
    });
}

HRESULT SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget) {
    if (!psaSource || !psaTarget || psaSource->cDims != psaTarget->cDims ||
        psaSource->cbElements != psaTarget->cbElements ||
        ((psaSource->fFeatures ^ psaTarget->fFeatures) & kKindFlags) != 0 || !psaSource->pvData ||
        !psaTarget->pvData)
        return E_INVALIDARG;
    // Compares each dimension, not just the total: 2 x 3 into 3 x 2 is refused. Lower bounds may
    // differ.
    for (USHORT d = 0; d < psaSource->cDims; ++d)
        if (psaSource->rgsabound[d].cElements != psaTarget->rgsabound[d].cElements)
            return E_INVALIDARG;
    const USHORT kind = psaSource->fFeatures & kKindFlags;
    if (kind & FADF_RECORD)
        return E_NOTIMPL;
    size_t count;
    elementCount(psaSource, count);
    // copyElement expects empty destinations and would overwrite, and so leak, what the target
    // still owns.
    releaseElements(psaTarget);
    for (size_t i = 0; i < count; ++i) {
        const HRESULT hr = copyElement(kind, psaSource->cbElements, elementAt(psaSource, i),
                                       elementAt(psaTarget, i));
        // Strings and interfaces after the failing one are left empty, so the target can still be
        // destroyed normally.
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    // Copying no array succeeds and gives no array.
    if (!psa)
        return S_OK;
    if (psa->fFeatures & FADF_RECORD)
        return E_NOTIMPL;
    SAFEARRAY* copy;
    HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
    if (FAILED(hr))
        return hr;
    // The copy lives on our heap whatever memory the source uses; keeping the source's memory
    // flags would stop its blocks from being freed.
    copy->fFeatures = USHORT(psa->fFeatures & ~(kCallerMemory | FADF_FIXEDSIZE));
    copy->cbElements = psa->cbElements;
    std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
    // The type lives in the prefix, outside the fields copied above.
    if (psa->fFeatures & FADF_HAVEVARTYPE)
        storeVartype(copy, storedVartype(psa));
    if (psa->pvData) {
        // SafeArrayDestroy copes with a half-made copy, as missing data is a null pointer and
        // elements not reached are still zero.
        if (FAILED(hr = SafeArrayAllocData(copy)) || FAILED(hr = SafeArrayCopyData(psa, copy))) {
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}

} // extern "C"
