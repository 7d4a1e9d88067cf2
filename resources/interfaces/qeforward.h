// Interfaces that the declared interfaces name before their own declaration: those of the
// objects outside the engine (the report model's data-definition objects). The interfaces that
// have a header of their own are named in qeguids.h with their ids.
#ifndef ZXQE_QEFORWARD_H
#define ZXQE_QEFORWARD_H

// The data-definition objects of the report model.
struct IKZXTable;
struct IDataDefFields;
struct IDataDefTableJoins;
struct IDataDefFilter;

#endif
