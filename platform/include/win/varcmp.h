/* Comparison of VARIANT values and of BSTRs. */
#ifndef ZX_WIN_VARCMP_H
#define ZX_WIN_VARCMP_H

#include "win/oaidl.h"
#include "win/winnls.h"

#define VARCMP_LT 0
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3

ZX_EXTERN_C_BEGIN

/* VARCMP_LT, VARCMP_EQ, VARCMP_GT, or VARCMP_NULL when either side is VT_NULL. Numbers compare
   by value whatever their types; a number is less than a string; VT_EMPTY is 0 against a number
   and "" against a string. Objects and arrays give DISP_E_TYPEMISMATCH. dwFlags takes the NORM_
   flags for strings. */
ZX_PLATFORM_API HRESULT VarCmp(LPVARIANT pvarLeft, LPVARIANT pvarRight, LCID lcid, ULONG dwFlags);
/* A null BSTR equals an empty one. */
ZX_PLATFORM_API HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags);

ZX_EXTERN_C_END

#endif
