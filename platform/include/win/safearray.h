/* SAFEARRAY calls. Dimension k (1-based, as GetLBound/GetUBound number them) is described by
   rgsabound[k-1] and indexed by rgIndices[k-1]; the index of dimension 1 varies fastest in the
   data. The element type is kept with the descriptor (FADF_HAVEVARTYPE). Destroying an array
   releases what its elements own (strings, VARIANT contents, interface references) and fails
   with DISP_E_ARRAYISLOCKED while the array is locked. */
#ifndef ZX_WIN_SAFEARRAY_H
#define ZX_WIN_SAFEARRAY_H

#include "win/oaidl.h"

ZX_EXTERN_C_BEGIN

/* Null for an element type that cannot be stored (VT_EMPTY, VT_NULL, flags, records), for no
   dimension, or when the data would not fit in memory. Elements start zeroed (VT_EMPTY). */
ZX_PLATFORM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
ZX_PLATFORM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
ZX_PLATFORM_API HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut);
ZX_PLATFORM_API HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut);
ZX_PLATFORM_API HRESULT SafeArrayAllocData(SAFEARRAY* psa);
ZX_PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
ZX_PLATFORM_API HRESULT SafeArrayDestroyData(SAFEARRAY* psa);
ZX_PLATFORM_API HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa);

ZX_PLATFORM_API UINT SafeArrayGetDim(SAFEARRAY* psa);
ZX_PLATFORM_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);
ZX_PLATFORM_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
ZX_PLATFORM_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
ZX_PLATFORM_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);

ZX_PLATFORM_API HRESULT SafeArrayLock(SAFEARRAY* psa);
ZX_PLATFORM_API HRESULT SafeArrayUnlock(SAFEARRAY* psa);
ZX_PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
ZX_PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
ZX_PLATFORM_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData);

/* Copies the element out: a BSTR is duplicated, a VARIANT deep-copied into an initialised
   VARIANT, an interface gets a reference. */
ZX_PLATFORM_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
/* Stores a copy: for VT_BSTR pv is the BSTR itself, for interfaces the interface pointer, for
   VT_VARIANT a VARIANT*, otherwise a pointer to the value. The old element is released. */
ZX_PLATFORM_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
/* Deep copy; a null array copies to null. */
ZX_PLATFORM_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
/* Deep-copies the elements into an array of the same shape, releasing what it held. */
ZX_PLATFORM_API HRESULT SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget);

ZX_EXTERN_C_END

#endif
