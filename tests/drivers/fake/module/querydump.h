// Canonical text of the query records the engine hands over, for the call log and as the
// command text DbBuildCommand returns, e.g.
//   TABLES[Orders AS o, Customers AS c]; FIELDS[o.Id:4, c.Name:11];
//   JOIN(LEFT(o, c ON (o.CustomerId = c.Id))); WHERE(AND(o.Id > 5, c.Name LIKE 'A%'));
//   ORDER[o.Id ASC]; GROUP[c.Name]; PARAMS[p:1:4]; DISTINCT; TOPN[c.Name 5 BY SUM(o.Total)]
// Sections without content are left out. Golden tests of the query planner can compare it.
#ifndef ZXDB_FAKE_QUERYDUMP_H
#define ZXDB_FAKE_QUERYDUMP_H

#include "zxdb_shared/zxdb_driver.h"

#include <string>

namespace zxfake {

std::u16string queryText(const DbQueryDefinition* definition);
std::u16string selectionText(const DbRangeInfo* selection);
std::u16string joinText(const DbLinkTreeNode* node);

} // namespace zxfake

#endif
