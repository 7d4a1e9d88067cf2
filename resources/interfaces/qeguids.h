// The fixed ids of the engine: its type library, its creatable classes and its interfaces. The
// registry script and every client use them, so an id never changes once it is here. Each
// interface is declared in a header of its own (iqebase.h, iqesession.h ...); this header only
// names the types the ids belong to.
#ifndef ZXQE_QEGUIDS_H
#define ZXQE_QEGUIDS_H

#include "win/guid.h"

// The type library "ZXQUERYENGINE", version 13.0.
inline constexpr GUID LIBID_ZXQUERYENGINE = zx::makeGuid("73FFCE89-B916-48F0-8BE9-419136154F75");
inline constexpr WORD ZXQE_TYPELIB_MAJOR = 13;
inline constexpr WORD ZXQE_TYPELIB_MINOR = 0;

// The creatable classes, in the order of the module's object map.
inline constexpr CLSID CLSID_QESession = zx::makeGuid("84EE1123-0087-454B-B5BC-645E9ED7CF32");
inline constexpr CLSID CLSID_KZXQueryTrimmer = zx::makeGuid("485233CC-1E8E-4264-9ACB-94F9E0820228");
inline constexpr CLSID CLSID_KZXOrbitaneSessionManager =
    zx::makeGuid("80D2F0D0-CBF7-45A3-A7C4-716245B324A4");
inline constexpr CLSID CLSID_QEUtil = zx::makeGuid("63D4CDBA-411F-40B9-B8F6-48C4A846C597");

struct IQEBase;
struct IQESession;
struct IQESession2;
struct IKZXQueryTrimmer;
struct IKZXOrbitaneSessionManager;
struct IQEUtil;
struct IQEErrors;
struct IQEError;

ZX_DECLARE_IID(IQEBase, "DA7B2B72-61E0-42B2-A0F5-3E75581D2503")
ZX_DECLARE_IID(IQESession, "2DE7AEC1-A139-4367-8296-E74704E91850")
ZX_DECLARE_IID(IQESession2, "D4EF0D76-3A5F-47C7-9BB8-65E09678ABC8")
ZX_DECLARE_IID(IKZXQueryTrimmer, "6AFCFA35-0ED3-4931-AD3F-05DF4C04D410")
ZX_DECLARE_IID(IKZXOrbitaneSessionManager, "12C445D5-8360-4603-B1DB-527103E3B588")
ZX_DECLARE_IID(IQEUtil, "6A71EF95-D439-4500-8AE3-D5814392FB9F")
ZX_DECLARE_IID(IQEErrors, "A585E800-11AC-454C-87DA-8B35E7FF8D11")
ZX_DECLARE_IID(IQEError, "9728342E-CD0E-4244-8AE0-B3A3D0154713")

#endif
