// Interfaces that the declared interfaces name before their own declaration: those of the
// engine's type library that come with later subsystems, and those of the objects outside the
// engine (the report model's data-definition objects).
#ifndef ZXQE_QEFORWARD_H
#define ZXQE_QEFORWARD_H

// The engine's type library.
struct IQEClientBindingInfo;
struct IQEConnection;
struct IQEConnections;
struct IQEExplorer;
struct IQEJoinNode;
struct IQELink;
struct IQELinkNode;
struct IQELocaleChangeResult;
struct IQEParameterValue;
struct IQEParameterValues;
struct IQEParameters;
struct IQEProperties;
struct IQEProperty;
struct IQEQueryInfo;
struct IQERangeInfoNode;
struct IQERangeValue;
struct IQERowset;
struct IQESessionLoader;
struct IQESessionLoaderCallback;
struct IQESessionSaver;
struct IQESummaryField;
struct IQETable;
struct IQETopNInfo;

// The data-definition objects of the report model.
struct IKZXConnectionInfo;
struct IKZXTable;
struct IDataDefFields;
struct IDataDefTableJoins;
struct IDataDefFilter;

#endif
