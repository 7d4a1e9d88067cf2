/* DECIMAL (96-bit integer, scale 0..28, sign) and currency (CY, 64-bit ten-thousandths): the
   conversions and the few operations the engine uses. Fractions that must become fewer digits
   are rounded half to even; values out of range give DISP_E_OVERFLOW; text that does not read
   gives DISP_E_TYPEMISMATCH; a DECIMAL with a scale above 28 or a bad sign byte, E_INVALIDARG. */
#ifndef ZX_WIN_VARDECIMAL_H
#define ZX_WIN_VARDECIMAL_H

#include "win/oaidl.h"
#include "win/winnls.h"

typedef DECIMAL* LPDECIMAL;

ZX_EXTERN_C_BEGIN

ZX_PLATFORM_API HRESULT VarDecFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DECIMAL* pdecOut);
/* A double carries 15 significant digits into the DECIMAL, a float 7. */
ZX_PLATFORM_API HRESULT VarDecFromR8(DOUBLE dblIn, DECIMAL* pdecOut);
ZX_PLATFORM_API HRESULT VarDecFromR4(FLOAT fltIn, DECIMAL* pdecOut);
ZX_PLATFORM_API HRESULT VarDecFromI4(LONG lIn, DECIMAL* pdecOut);
ZX_PLATFORM_API HRESULT VarDecFromI8(LONGLONG i64In, DECIMAL* pdecOut);
ZX_PLATFORM_API HRESULT VarDecFromUI8(ULONGLONG ui64In, DECIMAL* pdecOut);
/* Scale 4. */
ZX_PLATFORM_API HRESULT VarDecFromCy(CY cyIn, DECIMAL* pdecOut);
/* Integer part, rounded towards minus infinity (-1.5 gives -2). */
ZX_PLATFORM_API HRESULT VarDecInt(LPDECIMAL pdecIn, LPDECIMAL pdecResult);
/* Integer part, truncated towards zero (-1.5 gives -1). */
ZX_PLATFORM_API HRESULT VarDecFix(LPDECIMAL pdecIn, LPDECIMAL pdecResult);
ZX_PLATFORM_API HRESULT VarDecRound(LPDECIMAL pdecIn, int cDecimals, LPDECIMAL pdecResult);
ZX_PLATFORM_API HRESULT VarDecNeg(LPDECIMAL pdecIn, LPDECIMAL pdecResult);
/* VARCMP_LT, VARCMP_EQ or VARCMP_GT; E_INVALIDARG for a malformed DECIMAL. */
ZX_PLATFORM_API HRESULT VarDecCmp(LPDECIMAL pdecLeft, LPDECIMAL pdecRight);
ZX_PLATFORM_API HRESULT VarR8FromDec(const DECIMAL* pdecIn, DOUBLE* pdblOut);
ZX_PLATFORM_API HRESULT VarBstrFromDec(const DECIMAL* pdecIn, LCID lcid, ULONG dwFlags,
                                       BSTR* pbstrOut);

ZX_PLATFORM_API HRESULT VarCyFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, CY* pcyOut);
ZX_PLATFORM_API HRESULT VarCyFromR8(DOUBLE dblIn, CY* pcyOut);
ZX_PLATFORM_API HRESULT VarCyFromDec(const DECIMAL* pdecIn, CY* pcyOut);
ZX_PLATFORM_API HRESULT VarR8FromCy(CY cyIn, DOUBLE* pdblOut);
ZX_PLATFORM_API HRESULT VarBstrFromCy(CY cyIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);

ZX_EXTERN_C_END

#endif
