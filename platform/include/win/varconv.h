/* Coercion of VARIANT values between types, with the rules and text forms of the OLE Automation
   documentation for locale 1033 (see platform/oleaut-text-forms.md). */
#ifndef ZX_WIN_VARCONV_H
#define ZX_WIN_VARCONV_H

#include "win/oaidl.h"
#include "win/winnls.h"

/* Flags of VariantChangeType(Ex). */
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_CALENDAR_HIJRI 0x08
#define VARIANT_LOCALBOOL 0x10
#define VARIANT_CALENDAR_THAI 0x20
#define VARIANT_CALENDAR_GREGORIAN 0x40
#define VARIANT_USE_NLS 0x80

/* Flags of the VarXxxFromYyy calls. */
#define VAR_TIMEVALUEONLY 0x00000001u
#define VAR_DATEVALUEONLY 0x00000002u
#define VAR_VALIDDATE 0x00000004u
#define VAR_CALENDAR_HIJRI 0x00000008u
#define VAR_LOCALBOOL 0x00000010u
#define VAR_FORMAT_NOSUBSTITUTE 0x00000020u
#define VAR_FOURDIGITYEARS 0x00000040u
#define VAR_CALENDAR_THAI 0x00000080u
#define VAR_CALENDAR_GREGORIAN 0x00000100u

ZX_EXTERN_C_BEGIN

/* Converts pvarSrc to type vt into pvargDest (which may be pvarSrc). On failure pvargDest is
   unchanged: DISP_E_TYPEMISMATCH (no conversion, text that does not read), DISP_E_OVERFLOW (value
   out of the target's range), DISP_E_BADVARTYPE, E_INVALIDARG, E_OUTOFMEMORY. */
ZX_PLATFORM_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                                          USHORT wFlags, VARTYPE vt);
ZX_PLATFORM_API HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                                            LCID lcid, USHORT wFlags, VARTYPE vt);

ZX_PLATFORM_API HRESULT VarR8FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DOUBLE* pdblOut);
ZX_PLATFORM_API HRESULT VarBstrFromR8(DOUBLE dblIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
ZX_PLATFORM_API HRESULT VarI4FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, LONG* plOut);
ZX_PLATFORM_API HRESULT VarI8FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, LONGLONG* pi64Out);
ZX_PLATFORM_API HRESULT VarBoolFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags,
                                       VARIANT_BOOL* pboolOut);
ZX_PLATFORM_API HRESULT VarBstrFromBool(VARIANT_BOOL boolIn, LCID lcid, ULONG dwFlags,
                                        BSTR* pbstrOut);

ZX_EXTERN_C_END

#endif
