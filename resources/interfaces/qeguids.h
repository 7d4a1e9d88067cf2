// The fixed ids of the engine: its type library, its creatable classes and its interfaces. The
// registry script and every client use them, so an id never changes once it is here. Each
// interface is declared in a header of its own (iqebase.h, iqesession.h ...); this header only
// names the types the ids belong to.
#ifndef ZXQE_QEGUIDS_H
#define ZXQE_QEGUIDS_H

#include "win/guid.h"

// The type library "ZXQUERYENGINE", version 13.0.
inline constexpr GUID LIBID_ZXQUERYENGINE = zx::makeGuid("73FFCE89-B916-48F0-8BE9-419136154F75");
// COM finds a registered type library by its id and version together, and its calls take the two
// halves as separate WORDs, so major and minor are kept apart. The ProgID
// "QueryEngine.QESession.13" described in zxqe.h carries the same 13 as plain text, which the
// compiler does not tie to this constant.
inline constexpr WORD ZXQE_TYPELIB_MAJOR = 13;
// Here and for the ids, inline gives a constant one definition shared by the source files that
// include this header, so the header can hold the value itself without clashes at link time.
// constexpr fixes the value at compile time, so a static initialiser in another source file can
// use it without depending on the order of initialisation.
inline constexpr WORD ZXQE_TYPELIB_MINOR = 0;

// The creatable classes, in the order of the module's object map.
inline constexpr CLSID CLSID_QESession = zx::makeGuid("84EE1123-0087-454B-B5BC-645E9ED7CF32");
// A class id and an interface id stay different things where their names match: CoCreateInstance
// takes this id to choose the class, and the id of IKZXQueryTrimmer, declared further down, to
// choose the interface. In COM both CLSID and IID are GUIDs, so passing one for the other compiles
// and shows only at run time.
inline constexpr CLSID CLSID_KZXQueryTrimmer = zx::makeGuid("485233CC-1E8E-4264-9ACB-94F9E0820228");
// Easily mixed up with CLSID_KZXOrbitaneServerSessionMgr further down. This class is in the
// module's own object map; the other is one of the report server's client objects, which the
// engine asks for as a client.
inline constexpr CLSID CLSID_KZXOrbitaneSessionManager =
    zx::makeGuid("80D2F0D0-CBF7-45A3-A7C4-716245B324A4");
// In a GUID's text the first three groups are numbers and the last two are bytes in written order:
// here Data1 is 0x63D4CDBA, Data2 0x411F, Data3 0x40B9, and Data4 B8 F6 48 C4 A8 46 C5 97. On a
// little-endian machine the id therefore starts in memory with BA CD D4 63, which matters when
// searching a raw dump for it.
inline constexpr CLSID CLSID_QEUtil = zx::makeGuid("63D4CDBA-411F-40B9-B8F6-48C4A846C597");

// Classes of the type library that only the engine creates (not in the object map).
inline constexpr CLSID CLSID_QEErrors = zx::makeGuid("4DB05199-5269-4C3A-B0EA-1781A706A93F");
// One letter separates this name from its collection's, CLSID_QEErrors, and the same goes for
// pairs such as CLSID_QELinks and CLSID_QELink. The constants share one type, so the compiler does
// not notice a swap.
inline constexpr CLSID CLSID_QEError = zx::makeGuid("07F9B94D-1A8C-4794-AEF1-99F23D4608FC");
inline constexpr CLSID CLSID_QERangeValue = zx::makeGuid("430FAB19-7BF9-4E96-8869-A06423DDACDD");
inline constexpr CLSID CLSID_QERangeInfoNode =
    zx::makeGuid("2D4878A1-DBF1-44A4-8B09-8D02A47FDD01");
// The field classes do not stand together: CLSID_QEDatabaseField comes later in this group, and
// CLSID_QEExpressionField is among the classes never created by class id. IQEField has an
// interface id below, but this header has no CLSID_QEField to go with it.
inline constexpr CLSID CLSID_QESummaryField = zx::makeGuid("E20918D9-0588-45A0-905A-FB0A289EF962");
inline constexpr CLSID CLSID_QEParameterValues =
    zx::makeGuid("B0E6FAEE-3B03-4CC8-8AE8-CF0BFEB29EFA");
// Two interfaces below carry the rowset's name, IQERowset and IQERowsetHierarchy, but there is a
// class id for the first only. A hierarchy therefore cannot be asked for by a class id of this
// header.
inline constexpr CLSID CLSID_QERowset = zx::makeGuid("E84F9D3B-38D7-4753-AF61-BEFDAE8276D5");
inline constexpr CLSID CLSID_QERowsetColumn = zx::makeGuid("5FF1F649-148B-4855-B237-7B3A397428BA");
inline constexpr CLSID CLSID_QERowsetColumns = zx::makeGuid("C5F7D3A1-9EBF-41F5-B555-3DEF482EB566");
inline constexpr CLSID CLSID_QERowsets = zx::makeGuid("F914C4A6-DAC2-4DED-B9D9-DDD6DEA6D31D");
inline constexpr CLSID CLSID_QEClientBindingInfo =
    zx::makeGuid("1213CE42-DFDA-4FE0-BBA8-5805EE0D5E42");
inline constexpr CLSID CLSID_QETable = zx::makeGuid("8262D56A-2DFF-42D0-9F01-845629622448");
inline constexpr CLSID CLSID_QEFields = zx::makeGuid("82C21B55-46E2-4F09-9420-4BE244AF954F");
inline constexpr CLSID CLSID_QEDatabaseField = zx::makeGuid("7D6820DC-0394-4608-B743-7B6246962E39");
// Here a collection and its entry fall into different groups: CLSID_QEConnections is in this one,
// CLSID_QEConnection in the next, whose classes are never registered. The same split holds for
// explorer nodes, foreign key infos, indexes, properties, type mapping items, and server functions
// with their categories and arguments. Look in both groups before taking an id to be absent.
inline constexpr CLSID CLSID_QEConnections = zx::makeGuid("0C3F3A82-D541-4F52-8E7D-0BAD1BF8984B");
inline constexpr CLSID CLSID_QEExplorerNodes = zx::makeGuid("80C42FA6-732C-4C5D-BF79-6D3225274C3A");
inline constexpr CLSID CLSID_QEForeignKeyInfoItems =
    zx::makeGuid("650992EF-6F1A-4AE6-B185-B27C7394AF3F");
inline constexpr CLSID CLSID_QELinks = zx::makeGuid("315FB502-A562-43BA-87F1-730BD42A16BD");
inline constexpr CLSID CLSID_QELink = zx::makeGuid("FAFBAEDF-1D8B-48E4-A596-1589250135D1");
inline constexpr CLSID CLSID_QEObjects = zx::makeGuid("2AA28003-384B-445F-8C05-4F974CEE735C");
inline constexpr CLSID CLSID_QERangeInfoNodes =
    zx::makeGuid("07A809EA-8687-4A9D-BA9D-36B2732A2023");
inline constexpr CLSID CLSID_QETopNInfos = zx::makeGuid("FE5085D9-9913-4B29-871A-02BBF42F3C6D");
inline constexpr CLSID CLSID_QETopNInfo = zx::makeGuid("AC5F2CDB-8DB4-453E-B226-B0EA2D4565B3");
inline constexpr CLSID CLSID_QEQueryOptions = zx::makeGuid("437E36F6-64FF-4A30-84AE-9DC78FD7E882");
inline constexpr CLSID CLSID_QEQueryModifications =
    zx::makeGuid("B00DC9EA-8C8D-4474-AE10-154A1BC3E196");
inline constexpr CLSID CLSID_QEQueryInfo = zx::makeGuid("006901FE-D709-4156-86C1-48295E93A3F1");
inline constexpr CLSID CLSID_QETables = zx::makeGuid("9445DE28-214A-4E03-AAB1-DDB5B48C57A7");
inline constexpr CLSID CLSID_QEIndexes = zx::makeGuid("075CBD72-A980-42AE-9081-9C8624116318");
inline constexpr CLSID CLSID_QEParameters = zx::makeGuid("1577D606-7DD6-4A2E-9301-81B0532C6EEA");
inline constexpr CLSID CLSID_QEParameter = zx::makeGuid("BEB519DD-1E82-454E-98ED-94A540732489");
// Its collection, CLSID_QEParameterValues, stands far above, beside the summary field, so position
// in this group pairs nothing up. Search by name before adding an id: a second constant of the
// same name does not compile, but a second id for the same class under another name does.
inline constexpr CLSID CLSID_QEParameterValue =
    zx::makeGuid("3CC229C5-FB79-4284-9056-737615F2A634");
inline constexpr CLSID CLSID_QEProperties = zx::makeGuid("1682BC6A-C321-4EDD-9D8D-63D6D7C9099F");
inline constexpr CLSID CLSID_QEServerFunctionArguments =
    zx::makeGuid("C664934F-928F-4518-B04F-EA7F05B6567E");
inline constexpr CLSID CLSID_QEServerFunctionCategories =
    zx::makeGuid("7853E673-4BFA-4DD2-AB42-086401721F3E");
inline constexpr CLSID CLSID_QEServerFunctions =
    zx::makeGuid("03408585-E28F-4A53-9DC4-5091D994EE40");
inline constexpr CLSID CLSID_QESortFields = zx::makeGuid("DA458143-1219-49E0-8C1C-9391AC729C3E");
inline constexpr CLSID CLSID_QESortField = zx::makeGuid("00C15105-BD58-440D-8C42-096EA799D3BE");
inline constexpr CLSID CLSID_QETypeMappingItems =
    zx::makeGuid("57AC0BE8-E384-40F9-8310-FE6673262AD2");
inline constexpr CLSID CLSID_QEJoinNode = zx::makeGuid("D4B41115-11B6-4554-AA3B-C5F0BA31975A");
// Not to be confused with CLSID_QELink: the link and the link node are separate classes, and
// IQELink and IQELinkNode are separate interfaces with ids of their own.
inline constexpr CLSID CLSID_QELinkNode = zx::makeGuid("BF6D666F-4889-4815-88B2-319A8B2D5975");
// Never registered nor created by class id.
inline constexpr CLSID CLSID_QEExplorer = zx::makeGuid("ED1CF4F2-B35D-409B-9310-298447244378");
// As the classes of this group are not registered, CoCreateInstance cannot find them by these ids.
// A client gets such objects through the session and the objects it leads to.
inline constexpr CLSID CLSID_QEExplorerNode = zx::makeGuid("6EE5A559-50AC-4675-8D58-340EA3DB58D2");
inline constexpr CLSID CLSID_QEFetchTableOptions =
    zx::makeGuid("0A687459-20B1-49D9-844C-2092EA41F355");
inline constexpr CLSID CLSID_QEConnection = zx::makeGuid("1A748BBC-01A6-4854-B675-256550B8F4F7");
inline constexpr CLSID CLSID_QEProperty = zx::makeGuid("8B260F2B-EB63-4C65-A19A-5CF4D1BE21D2");
inline constexpr CLSID CLSID_QELocaleChangeResult =
    zx::makeGuid("48FD3A87-7842-426F-802B-03BB327A07D2");
inline constexpr CLSID CLSID_QEIndex = zx::makeGuid("14693E25-525A-4DBA-81B8-141BE0DF88E6");
inline constexpr CLSID CLSID_QEExpressionField =
    zx::makeGuid("F41064E0-92DF-4364-B9E8-63A4291186D6");
inline constexpr CLSID CLSID_QEForeignKeyInfo =
    zx::makeGuid("866CD2AF-CED0-40FE-A137-9054ADB44367");
inline constexpr CLSID CLSID_QEServerFunctionCategory =
    zx::makeGuid("B7256446-19A8-436E-B42C-EF7583EF2F85");
inline constexpr CLSID CLSID_QEServerFunction =
    zx::makeGuid("0601F725-749E-4B5B-9DF4-2F9DF181AB84");
inline constexpr CLSID CLSID_QEServerFunctionArgument =
    zx::makeGuid("C32F5F88-ACF1-4F86-94C7-923FB403DE15");
inline constexpr CLSID CLSID_QETypeMappingItem =
    zx::makeGuid("8163FA63-2FBE-453A-A7DE-97DA82039B75");
inline constexpr CLSID CLSID_QESessionSaver = zx::makeGuid("32854797-F708-4A61-847E-6E55E46F5CC7");
// The saver and the loader each have a class id and an interface id. IQESessionLoaderCallback and
// IQEPersist, declared next to them below, have interface ids only.
inline constexpr CLSID CLSID_QESessionLoader =
    zx::makeGuid("96C7B77F-7ACF-4312-890F-D958D6309EC2");

// Classes of the report model's data-definition objects, which the engine creates by class id.
inline constexpr CLSID CLSID_KZXConnectionInfo =
    zx::makeGuid("BA283181-BB5B-4CA4-9E6C-0C8E11322680");
// For this class and the ones that follow, the engine is the client, so the ids must equal those
// under which the classes are registered elsewhere. A changed digit still builds; the creation
// then fails at run time, with REGDB_E_CLASSNOTREG where no class has that id.
inline constexpr CLSID CLSID_DataDefPropertyBag =
    zx::makeGuid("E51AF207-75AA-485B-83A5-1493A68B57BD");
// The report server's client objects, which the report-server session manager creates by class
// id; and the data-definition tables, fields, values and the query trimmer's collections.
inline constexpr CLSID CLSID_KZXOrbitaneServerSessionMgr =
    zx::makeGuid("96F9FCE5-2283-4DDC-8E0E-BFF1BB9B616D");
inline constexpr CLSID CLSID_KZXOrbitaneInteractiveLogon =
    zx::makeGuid("085905ED-4564-406C-8CE2-59A67A5A2611");
// The service has a class id, but IKZXMetaDataSession has only an interface id here, as do
// IKZXOrbitaneSdkSession, IKZXOrbitaneLogonTokenMgr and IKZXOrbitaneLogonOptions. Pointers to
// those have to come from another object, not from a creation by an id of this header.
inline constexpr CLSID CLSID_KZXMetaDataService =
    zx::makeGuid("32633DC9-F85C-4023-99F4-39BA39D6744D");
inline constexpr CLSID CLSID_KZXTable = zx::makeGuid("879B75AE-9B4D-4078-A442-4C5187C3300F");
// Tables, procedures and command tables are three classes, each with an interface of its own.
// IQEUtil::ConvertIQETableToIKZXTable types its result as IKZXTable alone, so a caller reaches
// IKZXProcedure or IKZXCommandTable, where the object offers it, through QueryInterface.
inline constexpr CLSID CLSID_KZXProcedure = zx::makeGuid("D96A57C4-BBFD-4B55-918D-F03EA0F39718");
inline constexpr CLSID CLSID_KZXCommandTable = zx::makeGuid("BF3F9C22-B384-4F6C-8F27-432826553D13");
// IKZXDatabaseField, IDataDefDatabaseField and IDataDefMultiTableField have interface ids below
// but no class ids here; of the report model's field classes, only this one and
// CLSID_KZXParameterField are listed.
inline constexpr CLSID CLSID_KZXField = zx::makeGuid("8D18B05C-CE01-45AA-8F71-85D8AE2EF5B8");
inline constexpr CLSID CLSID_KZXParameterField =
    zx::makeGuid("CDC6E12C-84C4-49D1-8DD1-787FAA600F1B");
inline constexpr CLSID CLSID_KZXDiscreteValue =
    zx::makeGuid("65F46198-72BB-49D0-ACAE-F4E1671CD1F9");
// IDataDefFields and IKZXFields are two interfaces with two ids, despite the like names; this
// class id goes by the name of the first, and the second has none here.
inline constexpr CLSID CLSID_DataDefFields = zx::makeGuid("CAD9B60B-A41C-49BE-AA46-20D88108B5A2");
inline constexpr CLSID CLSID_DataDefTableJoins =
    zx::makeGuid("E3735B9D-7DAC-41ED-A76B-48D5E939AA14");
inline constexpr CLSID CLSID_DataDefTableJoin =
    zx::makeGuid("74C87373-1CD9-4C8E-A633-59DA073DDEF4");
inline constexpr CLSID CLSID_DataDefJoinLinks =
    zx::makeGuid("59862018-6CB4-4E11-9970-8AC3BCE08C7E");
inline constexpr CLSID CLSID_DataDefJoinLink = zx::makeGuid("76DECDAA-AE5A-4583-AF14-74532B3C5525");
// The string list can be created by this id, whereas IDataDefTableList and IDataDefFilter have
// interface ids only.
inline constexpr CLSID CLSID_DataDefStringList =
    zx::makeGuid("B7B8C819-0252-4919-A34A-56F2C5766194");
inline constexpr CLSID CLSID_DataDefTableMap = zx::makeGuid("0D49EBA9-9E58-413F-9A28-42602CCD4AE6");
// The semantic layer's serializer of query definitions, which the engine creates by class id.
inline constexpr CLSID CLSID_KZXQueryDefinitionSerializer =
    zx::makeGuid("DDFDC47A-099B-4D74-B131-8C445BA546E3");

// These declarations leave the types incomplete. That is enough for pointers in a signature:
// iqeutil.h takes an IQETable* without including iqetable.h. Calling a method, deriving from an
// interface or converting its pointer to IUnknown* needs the interface's own header. A new
// interface needs a line here and an id entry below, the line first, since the entry uses the
// name.
struct IQEBase;
struct IQESession;
// An interface with an id of its own: a client that holds an IQESession asks for this one through
// QueryInterface. By COM's rules a published interface keeps its methods and their order, because
// compiled clients call by vtable position, so additions go into a new interface with a new id.
struct IQESession2;
struct IKZXQueryTrimmer;
struct IKZXOrbitaneSessionManager;
struct IKZXOrbitaneSdkSession;
struct IKZXOrbitaneUserInfo;
struct IKZXConnectionInfo;
struct IDataDefPropertyBag;
struct IKZXOrbitaneLogonOptions;
struct IKZXOrbitaneServerSessionMgr;
struct IKZXOrbitaneInteractiveLogon;
struct IKZXOrbitaneLogonTokenMgr;
struct IKZXMetaDataService;
struct IKZXMetaDataSession;
struct IKZXOmnivarView;
struct IKZXDataFoundation;
// Here too the higher number marks a separate interface with a separate id, not another name for
// IKZXConnectionInfo; QueryInterface has to be asked for it by that id.
struct IKZXConnectionInfo2;
struct IKZXDiscreteValue;
struct IKZXDefaultValues;
struct IKZXField;
struct IKZXDatabaseField;
struct IKZXParameterField;
struct IKZXFields;
struct IKZXParameterFields;
struct IKZXProcedure;
struct IKZXCommandTable;
// This type and the next three are also declared in qeforward.h. C++ allows a struct to be
// declared repeatedly, so the two headers can be included together and in either order, as
// iqeutil.h does.
struct IKZXTable;
struct IDataDefFields;
struct IDataDefTableJoins;
struct IDataDefFilter;
struct IDataDefTableList;
struct IDataDefDatabaseField;
struct IDataDefMultiTableField;
struct IDataDefJoinLink;
struct IDataDefJoinLinks;
struct IDataDefTableJoin;
struct IDataDefStringList;
struct IDataDefTableMap;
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
struct IQEExplorer;
struct IQEExplorerNode;
struct IQEExplorerNodes;
struct IQEFetchTableOptions;
struct IQEForeignKeyInfo;
struct IQEForeignKeyInfoItems;
struct IQEIndexes;
struct IQEServerFunctionCategories;
struct IQEDatabaseField;
struct IQERowset;
struct IQERowsetHierarchy;
struct IQERowsetColumn;
struct IQERowsetColumns;
struct IQERowsets;
struct IQEClientBindingInfo;
struct IQEIndex;
struct IQELink;
struct IQELinks;
struct IQEJoinNode;
struct IQELinkNode;
struct IQEObjects;
struct IQERangeInfoNode;
struct IQERangeInfoNodes;
struct IQESummaryField;
struct IQETopNInfo;
struct IQETopNInfos;
struct IQEQueryOptions;
struct IQEQueryModifications;
struct IQEQueryInfo;
struct IQESortField;
struct IQESortFields;
struct IQEServerFunctionCategory;
struct IQEServerFunction;
struct IQEServerFunctions;
struct IQEServerFunctionArgument;
struct IQEServerFunctionArguments;
struct IQETypeMappingItem;
struct IQETypeMappingItems;
struct IQEPersist;
struct IQESessionLoaderCallback;
struct IQESessionSaver;
struct IQESessionLoader;
struct IKZXQueryDefinition;
struct IKZXQueryContext;
struct IKZXQueryDefinitionData;
struct IKZXQueryDefinitionSerializer;
struct IQELocaleChangeResult;
// In COM, outgoing interfaces are implemented by the client and called by the source of the
// events. Since these three are vtable interfaces, a sink has to implement the methods themselves
// in the declared order; one that offers only IDispatch::Invoke does not fit.
struct _IQERowsetEvents;
struct _IQERowsetColumnEvents;
struct _IQEConnectionEvents;

// Each entry ties an interface type to its id. An id copied from another entry would make
// QueryInterface answer for the wrong interface, and the caller would then use the pointer with
// the wrong vtable layout. Deriving does not replace an entry: IQETypeMappingItems derives from
// IQEBase and still has an id of its own below.
ZX_DECLARE_IID(IQEBase, "DA7B2B72-61E0-42B2-A0F5-3E75581D2503")
ZX_DECLARE_IID(IQESession, "2DE7AEC1-A139-4367-8296-E74704E91850")
ZX_DECLARE_IID(IQESession2, "D4EF0D76-3A5F-47C7-9BB8-65E09678ABC8")
ZX_DECLARE_IID(IKZXQueryTrimmer, "6AFCFA35-0ED3-4931-AD3F-05DF4C04D410")
ZX_DECLARE_IID(IKZXOrbitaneSessionManager, "12C445D5-8360-4603-B1DB-527103E3B588")
ZX_DECLARE_IID(IQEUtil, "6A71EF95-D439-4500-8AE3-D5814392FB9F")
// Interfaces of objects outside the engine: the report server's and the report model's.
ZX_DECLARE_IID(IKZXOrbitaneSdkSession, "6775B76A-A01E-469F-8941-2EFFE7CB2706")
ZX_DECLARE_IID(IKZXOrbitaneUserInfo, "17601000-6439-424C-BFE2-8F26955C452E")
ZX_DECLARE_IID(IKZXConnectionInfo, "9F841CC6-CDDE-4483-8196-71E429533988")
ZX_DECLARE_IID(IDataDefPropertyBag, "74063311-99D1-4C2B-8DAF-89B54B5E247B")
ZX_DECLARE_IID(IKZXOrbitaneLogonOptions, "AB4B0924-BA3D-4C71-9E9B-A7D6B1857059")
ZX_DECLARE_IID(IKZXOrbitaneServerSessionMgr, "6E19C9AB-7023-443F-8545-8EBA20C15FEA")
ZX_DECLARE_IID(IKZXOrbitaneInteractiveLogon, "4E64617B-9CA0-4E87-A863-986FCDD763A1")
ZX_DECLARE_IID(IKZXOrbitaneLogonTokenMgr, "74CDA26F-00E5-432E-919E-3695F3D00EB2")
ZX_DECLARE_IID(IKZXMetaDataService, "5BD9C5E4-75A8-4676-8F49-A0F1AD5B764D")
ZX_DECLARE_IID(IKZXMetaDataSession, "41360B71-C571-4FBF-9D3C-087B323B16EF")
ZX_DECLARE_IID(IKZXOmnivarView, "9E19D937-5BDD-4531-BE90-C05CB4AC60DB")
ZX_DECLARE_IID(IKZXDataFoundation, "5C14A376-A83B-4081-B60F-2B8FB9621DB1")
ZX_DECLARE_IID(IKZXConnectionInfo2, "B1784335-8752-436F-BAFC-0D9223B83761")
ZX_DECLARE_IID(IKZXDiscreteValue, "13F14D30-22F2-4C98-87AA-B428F3D92AD1")
ZX_DECLARE_IID(IKZXDefaultValues, "4DB73AE5-4D53-4B80-9CE1-B2F206EBB8E6")
ZX_DECLARE_IID(IKZXField, "A05537F5-C1F2-4935-AA23-0159577252D4")
ZX_DECLARE_IID(IKZXDatabaseField, "A125ADD2-FC59-4859-A0B7-79C4A51AFF9C")
ZX_DECLARE_IID(IKZXParameterField, "32C4ED7D-7A75-46FE-B921-F8574E920747")
ZX_DECLARE_IID(IKZXFields, "0DFB5A27-281B-47B6-8141-4FE23989D6FF")
ZX_DECLARE_IID(IKZXParameterFields, "597799D9-F532-4D13-8DD3-930965DB5495")
ZX_DECLARE_IID(IKZXTable, "B300383C-B12B-4250-9CBE-D37EFEAB27AE")
ZX_DECLARE_IID(IKZXProcedure, "F4952F56-1293-4464-B0AC-BD052928DE26")
ZX_DECLARE_IID(IKZXCommandTable, "A14E378C-F17E-43CF-ABE5-45582D72D8B4")
ZX_DECLARE_IID(IDataDefFields, "9B303C89-86E5-422B-9435-EF2FC550021E")
ZX_DECLARE_IID(IDataDefTableList, "A8731A91-69E6-4C3A-8A54-033FC9EE81B0")
ZX_DECLARE_IID(IDataDefDatabaseField, "C4F55B40-F099-4617-8E94-B7898A988FFD")
ZX_DECLARE_IID(IDataDefMultiTableField, "90F10391-B375-4B9E-BF5B-687354159D93")
ZX_DECLARE_IID(IDataDefJoinLink, "FC00E752-7F0B-45EA-8382-1644C43C7D3B")
ZX_DECLARE_IID(IDataDefJoinLinks, "865013B5-90FE-4A95-9E27-4727B1C5BB3F")
ZX_DECLARE_IID(IDataDefTableJoin, "4952B177-C778-4F41-8436-9062B41741B5")
ZX_DECLARE_IID(IDataDefTableJoins, "572ACA4F-5B42-4A92-980E-452BD36C2E5B")
ZX_DECLARE_IID(IDataDefStringList, "F642F159-E1AD-46A4-B37C-F49E51703E4E")
ZX_DECLARE_IID(IDataDefTableMap, "8445F1D8-826E-41F4-B29A-999635927127")
ZX_DECLARE_IID(IDataDefFilter, "B472E370-EAB3-4E84-B9F9-E909FD13A205")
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
ZX_DECLARE_IID(IQEExplorer, "3F301F18-ED1D-4534-8146-704A520A3B72")
ZX_DECLARE_IID(IQEFetchTableOptions, "867DE884-77AF-40CC-98F2-9A988A7C8DBD")
ZX_DECLARE_IID(IQEForeignKeyInfo, "C634D5A9-E893-45FA-96E4-198F34BC3E60")
ZX_DECLARE_IID(IQEForeignKeyInfoItems, "FC2EBE02-A165-4F12-B7CF-B934DAEE1AEC")
ZX_DECLARE_IID(IQEIndexes, "A7CCA635-FE50-4A2A-AF68-67476AA7DA1A")
ZX_DECLARE_IID(IQEServerFunctionCategories, "109A9E47-6965-45BD-8BDB-6F18A68527CC")
ZX_DECLARE_IID(IQEDatabaseField, "6EF78ED5-4712-4EFE-992D-2924C93A93E6")
ZX_DECLARE_IID(IQERowset, "468EBDD1-2E80-470B-8023-6250A3E66232")
ZX_DECLARE_IID(IQERowsetHierarchy, "73951623-4F4F-4ECF-943D-5A19910A5915")
ZX_DECLARE_IID(IQERowsetColumn, "74878CA2-4619-4640-ABF2-B0E84703E9CC")
ZX_DECLARE_IID(IQERowsetColumns, "775F7789-FBF1-46DB-8D70-57228DFC0284")
ZX_DECLARE_IID(IQERowsets, "ED437602-386B-4163-801D-2B56F1579A39")
ZX_DECLARE_IID(IQEClientBindingInfo, "EA1A8A9A-0829-4106-A446-78BAB6EA51F1")
ZX_DECLARE_IID(IQEIndex, "7DED4F02-31A5-4300-9B9E-9D395D130C7A")
ZX_DECLARE_IID(IQELink, "FA956B00-BD51-4A3F-91C3-F7CAE132EC36")
ZX_DECLARE_IID(IQELinks, "3D64A307-812B-4B38-A1AD-C51689F03D2D")
ZX_DECLARE_IID(IQEJoinNode, "5C1E7A42-9B3D-4F61-A8E2-3D7B90C41E6A")
ZX_DECLARE_IID(IQELinkNode, "B8D42F17-6E5A-4C93-9F0B-71A2E6C3D854")
ZX_DECLARE_IID(IQEObjects, "9C9FB8BD-64A7-4B25-92A2-57251AF514BE")
ZX_DECLARE_IID(IQERangeInfoNode, "C6FCA4B9-8513-467B-81E9-76FAE9181001")
ZX_DECLARE_IID(IQERangeInfoNodes, "085D96EF-4807-4B89-9DB0-35DD339B6961")
ZX_DECLARE_IID(IQESummaryField, "EA3FB854-187C-4899-9313-6685CC09498A")
ZX_DECLARE_IID(IQETopNInfo, "2256055B-29D9-40D3-A452-7EB515BDB750")
ZX_DECLARE_IID(IQETopNInfos, "523D6C99-BE60-4983-9B8B-8EEB93A8B000")
ZX_DECLARE_IID(IQEQueryOptions, "6FEE3351-6260-4301-A523-E907A7B8D508")
ZX_DECLARE_IID(IQEQueryModifications, "4B9E1F43-517F-4241-8A01-0E7FB93D7EC0")
ZX_DECLARE_IID(IQEQueryInfo, "F610524B-A66B-4C59-BB91-D218F4AE5203")
ZX_DECLARE_IID(IQESortField, "382EAC17-AA87-4641-B24B-4077599728FB")
ZX_DECLARE_IID(IQESortFields, "FAECD782-F513-4520-B216-ABDD8B6FF832")
ZX_DECLARE_IID(IQEServerFunctionCategory, "0CCCB1C1-5D06-4ABE-9D3E-CA3767FD85B7")
ZX_DECLARE_IID(IQEServerFunction, "95CCC70E-C305-4562-971E-46E25E4F63D1")
ZX_DECLARE_IID(IQEServerFunctions, "3EDD767F-F7D3-45A5-BD03-905245E60EDD")
ZX_DECLARE_IID(IQEServerFunctionArgument, "E7551CAA-7B5D-4DB9-A5C2-7918F84B7424")
ZX_DECLARE_IID(IQEServerFunctionArguments, "F77F14E3-635E-4E7C-BA20-A43B58218E93")
ZX_DECLARE_IID(IQETypeMappingItem, "FCE776EC-44F5-40E6-B58A-7D754521D8F9")
ZX_DECLARE_IID(IQETypeMappingItems, "CAA15BD3-E63D-44F9-BB5C-A8B732C7AF4C")
ZX_DECLARE_IID(IQEPersist, "AB25B8B8-A099-4143-8E18-5A551400FE8F")
ZX_DECLARE_IID(IQESessionLoaderCallback, "904F554A-BF92-4EEC-977C-FC2AD76F4043")
ZX_DECLARE_IID(IQESessionSaver, "490DC522-994F-4BAD-BEA8-4AD7D5501695")
ZX_DECLARE_IID(IQESessionLoader, "E3A8B270-ACBB-42DF-B2BC-C5E5D6D317F2")
// The semantic layer's query definition and its serializer.
ZX_DECLARE_IID(IKZXQueryDefinition, "24DB5AEC-AFDA-42CA-8F91-AFDB79A36B4A")
ZX_DECLARE_IID(IKZXQueryContext, "5852C9B2-C8C7-4358-A590-94FBD24F58E5")
ZX_DECLARE_IID(IKZXQueryDefinitionData, "141CA928-0A46-4386-BB07-3D2DCE2A8F8D")
ZX_DECLARE_IID(IKZXQueryDefinitionSerializer, "BCAB9FAD-0A2A-4210-BE17-7286C9CAD709")
ZX_DECLARE_IID(IQELocaleChangeResult, "EF4CBFA2-DEC7-4B68-99FC-DF7B9DE27FDD")
// The outgoing interfaces (vtable interfaces on IUnknown, not dispinterfaces).
ZX_DECLARE_IID(_IQERowsetEvents, "FF1CD4E8-B81A-46BB-B32A-13D55D6B4823")
ZX_DECLARE_IID(_IQERowsetColumnEvents, "F4D48A5E-EDCF-4A03-9667-6B195DAD2F3F")
ZX_DECLARE_IID(_IQEConnectionEvents, "BBCC92AD-66D3-4625-8D83-1FCC3653BBF8")

#endif
