/*
 * Gives a collection of explorer nodes its schema, whose cells are read through the nodes' own
 * getters, and its factory. The factory leaves allocation to CreateQECollection and passes it the
 * read-only setup to run on the new object.
 */
#include "qeexplorernodes.h"

#include "iqetable.h"
#include "qecollectioncreate.h"
#include "qeschemacells.h"

using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QEExplorerNodes.cpp";
using N = IQEExplorerNode;

constexpr QESchemaColumn<N> kColumns[] = {
    {u"Name", QEStringValue, TextCell<N, &N::get_Name>},
    {u"Type", QEInt32sValue, IntCell<N, &N::get_Type>},
    {u"DatabaseDLL", QEStringValue, TextCell<N, &N::get_DatabaseDLL>},
    // The qualified name of a table node's table.
    {u"Table", QEStringValue, TextOfCell<N, &N::get_table, &IQETable::get_QualifiedName>},
};

} // namespace

const QESchemaTable<IQEExplorerNode> kQEExplorerNodesTable = {
    kSourceFile, u"QEExplorerNodes", kColumns, nullptr, nullptr, true};

HRESULT CQEExplorerNodes::Create(CQEExplorerNodes** ppNodes, CQESession* session) noexcept {
    return CreateQECollection(ppNodes, session, kSourceFile, [session](CQEExplorerNodes& made) {
        // The setup's result becomes the lambda's result, so CreateQECollection sees a failed
        // setup.
        return made.initReadOnly(session);
    });
}
