// The fixed ids of the type library, its classes and its interfaces are distinct: clients and
// the registry tell them apart. Every interface header compiles on its own.
#include "idatadeffields.h"
#include "ikzxorbitaneserver.h"
#include "ikzxorbitanesessionmanager.h"
#include "ikzxtable.h"
#include "ikzxquerytrimmer.h"
#include "iqeconnection.h"
#include "iqeconnectionevents.h"
#include "iqeconnections.h"
#include "iqedatabasefield.h"
#include "iqeerrors.h"
#include "iqeexplorernode.h"
#include "iqeexplorernodes.h"
#include "iqeexpressionfield.h"
#include "iqefield.h"
#include "iqefields.h"
#include "iqeforeignkeyinfo.h"
#include "iqeforeignkeyinfoitems.h"
#include "iqeindexes.h"
#include "iqelocalechangeresult.h"
#include "iqeparameter.h"
#include "iqeparameters.h"
#include "iqeparametervalue.h"
#include "iqeparametervalues.h"
#include "iqepersist.h"
#include "iqeproperties.h"
#include "iqeproperty.h"
#include "iqerangevalue.h"
#include "iqerowset.h"
#include "iqerowsetcolumn.h"
#include "iqerowsetcolumnevents.h"
#include "iqerowsetcolumns.h"
#include "iqerowsetevents.h"
#include "iqerowsethierarchy.h"
#include "iqerowsets.h"
#include "iqeserverfunctioncategories.h"
#include "iqesession2.h"
#include "iqesessionloadercallback.h"
#include "iqetable.h"
#include "iqetables.h"
#include "iqeutil.h"

#include <gtest/gtest.h>

#include <set>
#include <type_traits>

// An id copied from another declaration and left unchanged still compiles, but a lookup by that id
// could then reach the wrong class or interface. All kinds of id share one list, so a class id
// equal to an interface id or to the library id is found as well.
TEST(Interfaces, EveryFixedIdIsDistinct) {
    // The list is kept by hand: a new class or interface is covered only after its id has been
    // added here. An id listed twice fails the test in the same way as two equal ids do. IUnknown
    // and IDispatch are included so that no interface in the list can carry the id of a COM base
    // interface.
    const GUID ids[] = {
        LIBID_ZXQUERYENGINE,
        CLSID_QESession,
        CLSID_KZXQueryTrimmer,
        CLSID_KZXOrbitaneSessionManager,
        CLSID_QEUtil,
        CLSID_QEErrors,
        CLSID_QEError,
        CLSID_QERangeValue,
        CLSID_QEParameterValues,
        CLSID_QERowset,
        CLSID_QERowsetColumn,
        CLSID_QERowsetColumns,
        CLSID_QERowsets,
        CLSID_QETable,
        CLSID_QEFields,
        CLSID_QEDatabaseField,
        CLSID_QEConnection,
        CLSID_QEProperty,
        CLSID_QELocaleChangeResult,
        IID_IQEBase,
        IID_IQESession,
        IID_IQESession2,
        IID_IKZXQueryTrimmer,
        IID_IKZXOrbitaneSessionManager,
        IID_IQEUtil,
        IID_IQEErrors,
        IID_IQEError,
        IID_IQEConnection,
        IID_IQEConnections,
        IID_IQETable,
        IID_IQETables,
        IID_IQEField,
        IID_IQEExpressionField,
        IID_IQEFields,
        IID_IQEProperty,
        IID_IQEProperties,
        IID_IQEParameter,
        IID_IQEParameters,
        IID_IQEParameterValue,
        IID_IQEParameterValues,
        IID_IQERangeValue,
        IID_IQEExplorerNode,
        IID_IQEExplorerNodes,
        IID_IQEForeignKeyInfo,
        IID_IQEForeignKeyInfoItems,
        IID_IQEIndexes,
        IID_IQEServerFunctionCategories,
        IID_IQEDatabaseField,
        IID_IQERowset,
        IID_IQERowsetHierarchy,
        IID_IQERowsetColumn,
        IID_IQERowsetColumns,
        IID_IQERowsets,
        IID__IQERowsetEvents,
        IID__IQERowsetColumnEvents,
        IID__IQEConnectionEvents,
        IID_IQEPersist,
        IID_IQESessionLoaderCallback,
        IID_IQELocaleChangeResult,
        IID_IUnknown,
        IID_IDispatch,
    };
    // The set keeps one element per value, so two equal ids leave it one element smaller than the
    // array. It orders its elements with less-than, so GUID needs an ordering that looks at the
    // whole id: ids it could not tell apart would count as equal.
    std::set<GUID> distinct(std::begin(ids), std::end(ids));
    // A failure shows only the two counts. Their difference is the number of surplus entries;
    // which ids collide has to be looked up in the list.
    EXPECT_EQ(std::size(ids), distinct.size());
}

// The ids of the objects outside the engine (the report server's and the report model's) are
// distinct from each other and from the engine's.
TEST(Interfaces, OutsideIdsAreDistinct) {
    // The entries up to IID_IDispatch are the engine ids and COM base ids that the outside ids are
    // compared with; the outside ids follow from CLSID_KZXOrbitaneServerSessionMgr on.
    const GUID ids[] = {
        CLSID_QESession, CLSID_KZXQueryTrimmer, CLSID_KZXOrbitaneSessionManager, CLSID_QEUtil,
        IID_IKZXOrbitaneSessionManager, IID_IKZXQueryTrimmer, IID_IQEUtil, IID_IUnknown,
        IID_IDispatch,
        CLSID_KZXOrbitaneServerSessionMgr,
        CLSID_KZXOrbitaneInteractiveLogon,
        CLSID_KZXMetaDataService,
        CLSID_KZXTable,
        CLSID_KZXProcedure,
        CLSID_KZXCommandTable,
        CLSID_KZXField,
        CLSID_KZXParameterField,
        CLSID_KZXDiscreteValue,
        CLSID_DataDefFields,
        CLSID_DataDefTableJoins,
        CLSID_DataDefTableJoin,
        CLSID_DataDefJoinLinks,
        CLSID_DataDefJoinLink,
        CLSID_DataDefStringList,
        CLSID_DataDefTableMap,
        CLSID_KZXConnectionInfo,
        CLSID_DataDefPropertyBag,
        IID_IKZXOrbitaneSdkSession,
        IID_IKZXOrbitaneUserInfo,
        IID_IKZXConnectionInfo,
        IID_IDataDefPropertyBag,
        IID_IKZXOrbitaneLogonOptions,
        IID_IKZXOrbitaneServerSessionMgr,
        IID_IKZXOrbitaneInteractiveLogon,
        IID_IKZXOrbitaneLogonTokenMgr,
        IID_IKZXMetaDataService,
        IID_IKZXConnectionInfo2,
        IID_IKZXDiscreteValue,
        IID_IKZXDefaultValues,
        IID_IKZXField,
        IID_IKZXDatabaseField,
        IID_IKZXParameterField,
        IID_IKZXFields,
        IID_IKZXParameterFields,
        IID_IKZXTable,
        IID_IKZXProcedure,
        IID_IKZXCommandTable,
        IID_IDataDefFields,
        IID_IDataDefTableList,
        IID_IDataDefDatabaseField,
        IID_IDataDefMultiTableField,
        IID_IDataDefJoinLink,
        IID_IDataDefJoinLinks,
        IID_IDataDefTableJoin,
        IID_IDataDefTableJoins,
        IID_IDataDefStringList,
        IID_IDataDefTableMap,
        IID_IDataDefFilter,
    };
    // One set for both groups finds a clash within the outside ids and a clash between an outside
    // id and an engine id in the same step.
    std::set<GUID> distinct(std::begin(ids), std::end(ids));
    EXPECT_EQ(std::size(ids), distinct.size());
}

// Parameters and expression fields are fields; every other interface derives from IQEBase.
static_assert(std::is_base_of_v<IQEField, IQEParameter>);
// The relations are checked while compiling, so a changed base class stops the build of this file.
// The trait also accepts an indirect base: an interface placed between the two would still pass.
static_assert(std::is_base_of_v<IQEField, IQEExpressionField>);
// Code that holds an IQEField pointer can therefore be given a database field without a cast.
static_assert(std::is_base_of_v<IQEField, IQEDatabaseField>);
// The hierarchy, persistence, the loader callback and the outgoing interfaces are plain
// interfaces.
static_assert(!std::is_base_of_v<IDispatch, IQERowsetHierarchy> &&
              !std::is_base_of_v<IDispatch, IQEPersist> &&
              !std::is_base_of_v<IDispatch, IQESessionLoaderCallback> &&
              !std::is_base_of_v<IDispatch, _IQERowsetEvents> &&
              !std::is_base_of_v<IDispatch, _IQERowsetColumnEvents> &&
              !std::is_base_of_v<IDispatch, _IQEConnectionEvents>);
// The trait needs the complete derived class, so a forward declaration is not enough and the
// headers above must define these interfaces. The conditions are joined with &&, so one wrong base
// fails the whole assertion.
static_assert(std::is_base_of_v<IQEBase, IQERowset> &&
              std::is_base_of_v<IQEBase, IQERowsetColumn> &&
              std::is_base_of_v<IQEBase, IQERowsetColumns> &&
              std::is_base_of_v<IQEBase, IQERowsets>);
static_assert(std::is_base_of_v<IQEBase, IQEConnection> && std::is_base_of_v<IQEBase, IQETable> &&
              std::is_base_of_v<IQEBase, IQEProperty> &&
              std::is_base_of_v<IQEBase, IQERangeValue> &&
              std::is_base_of_v<IQEBase, IQELocaleChangeResult>);
