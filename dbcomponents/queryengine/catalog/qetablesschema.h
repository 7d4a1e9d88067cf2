// The schema "QETables" and the lookup key (the QualifiedName) that both table collections
// share: the tables of a connection (CQETables) and a plain list of tables (CSimpleQETables).
#ifndef ZXQE_CATALOG_QETABLESSCHEMA_H
#define ZXQE_CATALOG_QETABLESSCHEMA_H

#include "iqetable.h"
#include "qeschematable.h"

extern const QESchemaTable<IQETable> kQETablesTable;

#endif
