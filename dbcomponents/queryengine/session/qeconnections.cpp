/*
 * Describes a connection list as schema rows and makes new lists: the table pairs column names
 * with getters of the connection interface, while Create leaves construction to the shared
 * collection helper and passes it init as the last step.
 */
#include "qeconnections.h"

#include "qecollectioncreate.h"
#include "qeschemacells.h"

using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QEConnections.cpp";
using C = IQEConnection;

// A column's declared type has to suit its cell function: State is read by IntCell, the others by
// TextCell.
constexpr QESchemaColumn<C> kColumns[] = {
    {u"DatabaseDLL", QEStringValue, TextCell<C, &C::get_DatabaseDLL>},
    {u"DatabaseType", QEStringValue, TextCell<C, &C::get_DatabaseType>},
    {u"ServerName", QEStringValue, TextCell<C, &C::get_ServerName>},
    {u"ConnectionString", QEStringValue, TextCell<C, &C::get_ConnectionString>},
    {u"State", QEInt32sValue, IntCell<C, &C::get_State>},
    {u"CurrentDirectory", QEStringValue, TextCell<C, &C::get_CurrentDirectory>},
};

} // namespace

const QESchemaTable<IQEConnection> kQEConnectionsTable = {kSourceFile, u"QEConnections", kColumns,
                                                          nullptr,     nullptr,          true};

HRESULT CQEConnections::Create(CQEConnections** ppConnections, CQESession* session) noexcept {
    return CreateQECollection(ppConnections, session, kSourceFile,
                              [session](CQEConnections& made) { return made.init(session); });
}
