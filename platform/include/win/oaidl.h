/* OLE Automation value types with the layouts of 64-bit Windows: VARIANT (24 bytes), DECIMAL
   (16), CY (8), SAFEARRAY, and the IDispatch and IEnumVARIANT interfaces. The structures are
   plain C so that driver modules written in C can include them. */
#ifndef ZX_WIN_OAIDL_H
#define ZX_WIN_OAIDL_H

#include "win/unknwn.h"

/* Defines the tagged values, arrays and call records that Automation interfaces exchange. A
   VARIANT carries its type in vt, and that tag decides which member of its union may be read;
   larger data such as strings, arrays and objects is reached through pointers. Members overlap in
   memory, so layout and field order are part of the contract, and the C++ assertions pin the main
   sizes and offsets. The interfaces at the end pass these values through IDispatch calls and
   IEnumVARIANT enumeration. */
typedef uint16_t VARTYPE;
typedef float FLOAT;
typedef double DOUBLE;
typedef LONG DISPID;
typedef DISPID MEMBERID;

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_INT_PTR = 37,
    VT_UINT_PTR = 38,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    /* From here to VT_RESERVED the values are modifier bits above the 12-bit base type. An array
       of VT_I4 is 0x2000 | 3 = 0x2003, and masking with VT_TYPEMASK gives back 3. */
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_ILLEGAL = 0xFFFF,
    VT_ILLEGALMASKED = 0x0FFF,
    VT_TYPEMASK = 0x0FFF
};

/* Currency: a 64-bit integer of ten-thousandths. */
typedef union tagCY {
    __extension__ struct {
        ULONG Lo;
        LONG Hi;
    };
    /* The same eight bytes as Lo and Hi on a little-endian machine. The amount 1.5 is stored as
       15000, and -0.0001 as -1, which reads as Lo 0xFFFFFFFF and Hi -1. */
    LONGLONG int64;
} CY;

/* 96-bit integer with a power-of-ten scale (0..28) and a sign byte (0x80 negative). */
typedef struct tagDEC {
    /* Shares its bytes with vt when the DECIMAL lies inside a VARIANT, so it must not be relied on
       to keep a value there. */
    USHORT wReserved;
    __extension__ union {
        __extension__ struct {
            BYTE scale;
            BYTE sign;
        };
        /* Scale is the low byte and sign the high one on a little-endian machine: -1.5 is Lo64 15,
           scale 1, sign 0x80, so signscale reads 0x8001. */
        USHORT signscale;
    };
    /* The top 32 bits come before the lower 64 in memory, so the 96-bit number cannot be read as
       one contiguous integer. */
    ULONG Hi32;
    __extension__ union {
        __extension__ struct {
            ULONG Lo32;
            ULONG Mid32;
        };
        ULONGLONG Lo64;
    };
} DECIMAL;

#define DECIMAL_NEG ((BYTE)0x80)

typedef struct tagSAFEARRAYBOUND {
    ULONG cElements;
    /* Valid indexes run from lLbound to lLbound + cElements - 1: a lower bound of 1 with 3
       elements gives 1 to 3. */
    LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

typedef struct tagSAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    /* The size of one element, not of the whole data block. */
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    /* Declared with one entry but followed by cDims entries in memory. A descriptor of 3
       dimensions therefore needs 32 + 2 * 8 = 48 bytes, and sizeof(SAFEARRAY) is enough for one
       dimension only. */
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY, *LPSAFEARRAY;

#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

#ifdef __cplusplus
struct IDispatch;
struct IRecordInfo;
#else
typedef struct IDispatch IDispatch;
typedef struct IRecordInfo IRecordInfo;
#endif

/* Named ahead of the structure because its own union holds a VARIANT pointer. */
typedef struct tagVARIANT VARIANT;
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;

struct tagVARIANT {
    __extension__ union {
        __extension__ struct {
            /* Set it together with the value: a reader picks the union member by this tag alone. */
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            __extension__ union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                /* Automation's true is -1 (all 16 bits set), not 1, so test it against zero. */
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                BYTE* pbVal;
                SHORT* piVal;
                LONG* plVal;
                LONGLONG* pllVal;
                FLOAT* pfltVal;
                DOUBLE* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                VARIANT* pvarVal;
                PVOID byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                DECIMAL* pdecVal;
                CHAR* pcVal;
                USHORT* puiVal;
                ULONG* pulVal;
                ULONGLONG* pullVal;
                INT* pintVal;
                UINT* puintVal;
                /* Two pointers make this the widest member of the inner union: 8 bytes of header
                   plus 16 give the 24 bytes of a VARIANT. */
                __extension__ struct {
                    PVOID pvRecord;
                    IRecordInfo* pRecInfo;
                } brecVal;
            };
        };
        /* Starts at offset 0, over vt itself, unlike the other values, which start at offset 8.
           Assigning a whole DECIMAL overwrites the tag, so vt must be set to VT_DECIMAL
           afterwards. */
        DECIMAL decVal;
    };
};

/* Accessor macros in the platform's usual spelling. */
#define V_VT(X) ((X)->vt)
/* Gives the masked bit, 0x4000 or 0, rather than TRUE; test it for nonzero. */
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_ISARRAY(X) (V_VT(X) & VT_ARRAY)
#define V_I1(X) ((X)->cVal)
#define V_UI1(X) ((X)->bVal)
#define V_I2(X) ((X)->iVal)
#define V_UI2(X) ((X)->uiVal)
#define V_I4(X) ((X)->lVal)
#define V_UI4(X) ((X)->ulVal)
#define V_I8(X) ((X)->llVal)
#define V_UI8(X) ((X)->ullVal)
#define V_INT(X) ((X)->intVal)
#define V_UINT(X) ((X)->uintVal)
#define V_R4(X) ((X)->fltVal)
#define V_R8(X) ((X)->dblVal)
#define V_CY(X) ((X)->cyVal)
#define V_DATE(X) ((X)->date)
#define V_BSTR(X) ((X)->bstrVal)
#define V_BOOL(X) ((X)->boolVal)
#define V_ERROR(X) ((X)->scode)
#define V_DECIMAL(X) ((X)->decVal)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_ARRAY(X) ((X)->parray)
#define V_BYREF(X) ((X)->byref)
#define V_VARIANTREF(X) ((X)->pvarVal)

typedef struct tagDISPPARAMS {
    /* By the Automation convention arguments are stored last first: for f(a, b), rgvarg[0] is b.
       Named arguments come at the front, matched by position with rgdispidNamedArgs. */
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    /* Named arguments are counted in cArgs too. */
    UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    /* When not null, the receiver calls it to fill in the texts before reading them. */
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
    SCODE scode;
} EXCEPINFO;

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_NEWENUM (-4)
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

#ifdef __cplusplus
static_assert(sizeof(CY) == 8, "CY layout");
static_assert(sizeof(DECIMAL) == 16, "DECIMAL layout");
/* sizeof alone would not notice swapped fields, so the offsets are checked as well. */
static_assert(offsetof(DECIMAL, scale) == 2 && offsetof(DECIMAL, sign) == 3 &&
                  offsetof(DECIMAL, Hi32) == 4 && offsetof(DECIMAL, Lo64) == 8,
              "DECIMAL layout");
static_assert(sizeof(VARIANT) == 24, "VARIANT layout");
static_assert(offsetof(VARIANT, llVal) == 8, "VARIANT value at offset 8");
static_assert(sizeof(SAFEARRAY) == 32, "SAFEARRAY layout");

struct ITypeInfo;

/* Dual interfaces derive from IDispatch. There is no type library on this platform, so late
   binding is not offered: the frame answers 0 type infos and E_NOTIMPL for names and Invoke. */
struct IDispatch : IUnknown {
    /* The order of the virtual functions fixes their vtable slots; moving or inserting one breaks
       modules already built against this interface. */
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                                    LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid,
                                             WORD wFlags, DISPPARAMS* pDispParams,
                                             VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                             UINT* puArgErr) = 0;

protected:
    /* Protected and not virtual: an object cannot be deleted through the interface, only released,
       and the destructor takes no vtable slot. */
    ~IDispatch() = default;
};
/* Must stand at global scope, as it specialises a template of namespace zx and also defines
   IID_IDispatch. */
ZX_DECLARE_IID(IDispatch, "00020400-0000-0000-C000-000000000046")

struct IEnumVARIANT : IUnknown {
    /* By COM convention, S_FALSE means fewer than celt items were delivered, and pCeltFetched may
       be null only when celt is 1. */
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) = 0;

protected:
    ~IEnumVARIANT() = default;
};
ZX_DECLARE_IID(IEnumVARIANT, "00020404-0000-0000-C000-000000000046")
#endif

#endif
