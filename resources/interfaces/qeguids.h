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

// Classes of the type library that only the engine creates (not in the object map).
inline constexpr CLSID CLSID_QEErrors = zx::makeGuid("4DB05199-5269-4C3A-B0EA-1781A706A93F");
inline constexpr CLSID CLSID_QEError = zx::makeGuid("07F9B94D-1A8C-4794-AEF1-99F23D4608FC");
inline constexpr CLSID CLSID_QERangeValue = zx::makeGuid("430FAB19-7BF9-4E96-8869-A06423DDACDD");
inline constexpr CLSID CLSID_QEParameterValues =
    zx::makeGuid("B0E6FAEE-3B03-4CC8-8AE8-CF0BFEB29EFA");

struct IQEBase;
struct IQESession;
struct IQESession2;
struct IKZXQueryTrimmer;
struct IKZXOrbitaneSessionManager;
struct IQEUtil;
struct IQEErrors;
struct IQEError;
struct IQEConnection;
struct IQEConnections;
struct IQETable;
struct IQETables;
struct IQEField;
struct IQEExpressionField;
struct IQEFields;
struct IQEProperty;
struct IQEProperties;
struct IQEParameter;
struct IQEParameters;
struct IQEParameterValue;
struct IQEParameterValues;
struct IQERangeValue;
struct IQEExplorerNode;
struct IQEExplorerNodes;
struct IQEForeignKeyInfo;
struct IQEForeignKeyInfoItems;
struct IQEIndexes;
struct IQEServerFunctionCategories;

ZX_DECLARE_IID(IQEBase, "DA7B2B72-61E0-42B2-A0F5-3E75581D2503")
ZX_DECLARE_IID(IQESession, "2DE7AEC1-A139-4367-8296-E74704E91850")
ZX_DECLARE_IID(IQESession2, "D4EF0D76-3A5F-47C7-9BB8-65E09678ABC8")
ZX_DECLARE_IID(IKZXQueryTrimmer, "6AFCFA35-0ED3-4931-AD3F-05DF4C04D410")
ZX_DECLARE_IID(IKZXOrbitaneSessionManager, "12C445D5-8360-4603-B1DB-527103E3B588")
ZX_DECLARE_IID(IQEUtil, "6A71EF95-D439-4500-8AE3-D5814392FB9F")
ZX_DECLARE_IID(IQEErrors, "A585E800-11AC-454C-87DA-8B35E7FF8D11")
ZX_DECLARE_IID(IQEError, "9728342E-CD0E-4244-8AE0-B3A3D0154713")
ZX_DECLARE_IID(IQEConnection, "6582AA3B-6E48-450D-B1B5-FC5FB264D75B")
ZX_DECLARE_IID(IQEConnections, "0297E030-C280-4669-ADB6-56D0330940EA")
ZX_DECLARE_IID(IQETable, "202D0DC7-0723-4956-8696-C0FD653472B3")
ZX_DECLARE_IID(IQETables, "138189FF-20C4-4A02-8343-A0BD0606B9A2")
ZX_DECLARE_IID(IQEField, "1075C716-8711-4675-B53C-1F83E5E2E453")
ZX_DECLARE_IID(IQEExpressionField, "D19072A3-0A41-4CE7-AEA8-8588A7CB6891")
ZX_DECLARE_IID(IQEFields, "A27B62C3-BB0B-4453-AFB2-4145DFC6F4B1")
ZX_DECLARE_IID(IQEProperty, "2C51FBDC-76CD-417A-8B02-B2FDE2C5CFD1")
ZX_DECLARE_IID(IQEProperties, "071BD797-FAD9-4041-83CE-548039BFAA92")
ZX_DECLARE_IID(IQEParameter, "5B77C704-5AD9-4499-996A-3BEF970C0E41")
ZX_DECLARE_IID(IQEParameters, "F18B356A-9E04-4C13-9718-A0179D1478D5")
ZX_DECLARE_IID(IQEParameterValue, "02909F03-1B9B-4A6D-9C6A-C07655A0C349")
ZX_DECLARE_IID(IQEParameterValues, "EBE6C7AC-958C-4C0C-B0A8-A5D8A2986CC8")
ZX_DECLARE_IID(IQERangeValue, "4E28EE97-899D-485C-8915-FF86A44A84B2")
ZX_DECLARE_IID(IQEExplorerNode, "34D7C81C-6594-42EA-85D7-B5DA36149D07")
ZX_DECLARE_IID(IQEExplorerNodes, "E2A24D95-A97D-442F-9269-5F9AC9C522A3")
ZX_DECLARE_IID(IQEForeignKeyInfo, "C634D5A9-E893-45FA-96E4-198F34BC3E60")
ZX_DECLARE_IID(IQEForeignKeyInfoItems, "FC2EBE02-A165-4F12-B7CF-B934DAEE1AEC")
ZX_DECLARE_IID(IQEIndexes, "A7CCA635-FE50-4A2A-AF68-67476AA7DA1A")
ZX_DECLARE_IID(IQEServerFunctionCategories, "109A9E47-6965-45BD-8BDB-6F18A68527CC")

#endif
