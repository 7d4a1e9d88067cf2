// The collectors of the fields and tables a query reads. Each walks the query's objects through
// their COM faces and adds an element only when the list holds no element of the same COM
// identity, so every field and table is listed once, in the order first met.
#ifndef ZXQE_PLANNER_QEQUERYCOLLECTORS_H
#define ZXQE_PLANNER_QEQUERYCOLLECTORS_H

#include "iqequeryinfo.h"
#include "iqerangeinfonode.h"
#include "qejointree.h"
#include "win/oaidl.h"

// In this order: the RequiredFields; the field of every sort field (one without a field is passed
// over); the GroupFields; the fields of the RangeInfo and GroupRangeInfo trees (an unset tree is
// no tree); with includeDetail the DetailFields; with includeParameters the parameter of every
// parameter value. A null query info: E_POINTER.
HRESULT CollectQueryFields(IQEQueryInfo* queryInfo, QEFieldList& list, bool includeDetail,
                           bool includeParameters);

// The fields a selection tree tests, depth first: And and Or nodes walk their children in order;
// a field range adds its field (a parameter only with includeParameters) and then the fields
// inside its value. A null tree adds nothing. A node of type Unspecified or above 3:
// E_INVALIDARG; a tree deeper than the selection trees' bound (one that contains itself):
// E_UNEXPECTED.
HRESULT CollectRangeInfoFields(IQERangeInfoNode* tree, QEFieldList& list, bool includeParameters);

// The fields inside a value: the elements of an array, the start and then the end of a range
// value, a field itself (a parameter only with includeParameters); other values add nothing.
HRESULT CollectValueFields(const VARIANT& value, QEFieldList& list, bool includeParameters);

// The tables of a field: a database field's table, an expression field's Tables, the tables of
// a summary field's summarized field, a parameter's table; other kinds add nothing.
HRESULT CollectFieldTables(IQEField* field, QETableList& tables);

// The tables of the fields CollectQueryFields gives with the detail fields and without
// parameters, field by field (a field whose tables cannot be read is passed over); with
// includeJoinTables then the tables of the JoinInfo tree not listed yet, in tree order (a tree
// that contains itself: E_UNEXPECTED). A null query info: E_POINTER.
HRESULT CollectQueryTables(IQEQueryInfo* queryInfo, QETableList& tables, bool includeJoinTables);

#endif
