/*
 * Makes the child collections of And and Or nodes through the shared creation helper, with init
 * tying each to its session; the table names no schema and lists no columns.
 */
#include "qerangeinfonodes.h"

#include "qecollectioncreate.h"

namespace {

constexpr const char* kSourceFile = "QERangeInfoNodes.cpp";

} // namespace

const QESchemaTable<IQERangeInfoNode> kQERangeInfoNodesTable = {kSourceFile, nullptr, {},
                                                                nullptr,     nullptr, true};

HRESULT CQERangeInfoNodes::CreateInstance(CQERangeInfoNodes** ppNodes,
                                          CQESession* session) noexcept {
    return CreateQECollection(ppNodes, session, kSourceFile,
                              [session](CQERangeInfoNodes& made) { return made.init(session); });
}
