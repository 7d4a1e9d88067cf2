/*
 * Creates the read-only collection for a session by giving a shared creation helper the
 * initialising step, and defines the table the collection class is built on.
 */
#include "qeobjects.h"

#include "qecollectioncreate.h"

namespace {

constexpr const char* kSourceFile = "QEObjects.cpp";

} // namespace

const QESchemaTable<IQEBase> kQEObjectsTable = {kSourceFile, nullptr, {}, nullptr, nullptr, true};

HRESULT CQEObjects::Create(CQEObjects** ppObjects, CQESession* session) noexcept {
    return CreateQECollection(ppObjects, session, kSourceFile,
                              [session](CQEObjects& made) { return made.initReadOnly(session); });
}
