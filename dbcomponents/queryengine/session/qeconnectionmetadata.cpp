// The connection's "#QE:" metadata commands: each answers with the schema rowset of one engine
// collection (the session's properties or connections, the connection's capabilities, tables,
// their fields, parameters or indexes, the server functions).
#include "qeconnection.h"

#include "collectioniter.h"
#include "iqeconnections.h"
#include "iqeproperties.h"
#include "iqeserverfunctioncategories.h"
#include "iqeserverfunctions.h"
#include "iqetables.h"
#include "metadatacommand.h"
#include "qeassert.h"
#include "qeconnectionerrors.h"
#include "qefields.h"
#include "qeindexes.h"
#include "qeparameters.h"
#include "qeserverfunctions.h"
#include "qesession.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"

#include <new>
#include <vector>

using NQLib500::SWCharString;

namespace {

constexpr HRESULT kQEInvalidCommand = ZX_HR(0x80049020u);
// Raised with kQEInvalidCommand only for text that cannot be parsed; an unknown command or a
// surplus argument raises the code without this message.
constexpr uint32_t kInvalidCommandSyntaxMessage = 256;

// Any collection's schema rowset, with the connection as its connection.
template <class Collection>
HRESULT schemaRowset(Collection* collection, IQEConnection* connection, IQERowset** ppRowset) {
    // Turns a getter that succeeded but left its pointer null into E_FAIL, so callers need to test
    // only the HRESULT.
    if (!collection)
        return E_FAIL;
    return collection->BuildSchemaRowset(connection, ppRowset);
}

// The collection of the owner (a table or a category) of that name, or a new one of every
// owner's items in order; an unknown name gives an empty one. An owner whose collection cannot
// be had is passed over in the walk; the named owner's failure is returned.
template <class Made, class Face, class Owner, class Owners, class Create>
HRESULT ownedItems(Owners* owners, const SWCharString& ownerName,
                   HRESULT (STDMETHODCALLTYPE Owner::*getter)(Face**), Create&& create,
                   CComPtr<Face>& result) {
    if (!ownerName.isEmpty()) {
        CComPtr<Owner> owner;
        // A lookup that fails for whatever reason is treated as an unknown name and goes on to the
        // empty collection. When the owner is found, the result is the collection its getter hands
        // out, not a newly made one.
        if (SUCCEEDED(owners->get_Item(CComVariant(ownerName.c_str()), &owner)) && owner)
            return (owner->*getter)(&result);
    }
    Made* made = nullptr;
    HRESULT hr = create(&made);
    if (FAILED(hr))
        return hr;
    // From here result owns the new collection, while made remains the typed pointer for append.
    // If an append fails, result is left partly filled, so callers must test the HRESULT before
    // using it.
    result.Attach(made);
    // A name that gets this far was not found, so the walk over all owners is skipped.
    if (!ownerName.isEmpty())
        return S_OK;
    using Element = std::remove_pointer_t<decltype(made->at(0))>;
    // Items keep the order of their owners: a first table with three fields and a second with two
    // give five fields, the first table's three in front.
    for (CollectionIter<Owner> owner(owners); owner.current(); owner.next()) {
        CComPtr<Face> items;
        if (FAILED((owner.current()->*getter)(&items)) || !items) {
            QE_ASSERT(false);
            continue;
        }
        for (CollectionIter<Element> item(items.p); item.current(); item.next()) {
            // Unlike an owner that cannot be read, an item that cannot be appended ends the whole
            // walk with the error.
            hr = made->append(item.current());
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

enum class Command {
    SessionProperties,
    Connections,
    ConnectionProperties,
    Tables,
    TableFields,
    TableParameters,
    TableIndexes,
    ServerFunctionCategories,
    ServerFunctions,
};

struct CommandEntry {
    const char16_t* name;
    Command command;
    // The one optional argument names a table or a category; the others take none.
    bool takesName;
    // False for the commands about the session and for the connection's own properties, which can
    // therefore be answered while the connection is closed.
    bool needsOpen;
};

// A new command needs an entry here and a branch of its own in runMetadataCommand: one that no
// branch there picks out falls through to the end and is answered with table indexes.
constexpr CommandEntry kCommands[] = {
    {u"session_properties", Command::SessionProperties, false, false},
    {u"connections", Command::Connections, false, false},
    {u"connection_properties", Command::ConnectionProperties, false, false},
    {u"tables", Command::Tables, false, true},
    {u"table_fields", Command::TableFields, true, true},
    {u"table_parameters", Command::TableParameters, true, true},
    {u"table_indexes", Command::TableIndexes, true, true},
    {u"server_function_categories", Command::ServerFunctionCategories, false, true},
    {u"server_functions", Command::ServerFunctions, true, true},
};

} // namespace

// Takes the text behind the "#QE:" prefix, so "#QE:tables" arrives as "tables". The text is
// parsed, looked up in kCommands and checked for arguments and connection state before any
// collection is fetched. The out pointer is cleared first, and only the final schemaRowset call
// fills it.
HRESULT CQEConnection::runMetadataCommand(const SWCharString& command, IQERowset** ppRowset) {
    if (!ppRowset)
        return raise(E_POINTER);
    *ppRowset = nullptr;
    if (command.isEmpty())
        return raise(E_INVALIDARG);
    SWCharString name;
    std::vector<SWCharString> arguments;
    try {
        if (ParseMetadataCommand(command, name, arguments) != 0)
            return raise(kQEInvalidCommand, kInvalidCommandSyntaxMessage);
        if (name.isEmpty())
            return raise(E_INVALIDARG);
        const CommandEntry* entry = nullptr;
        for (const CommandEntry& candidate : kCommands) {
            // Command names match without regard to case, although the prefix before them has to
            // match exactly.
            if (name.equalsNoCase(candidate.name))
                entry = &candidate;
        }
        // The null test must stand first, since the argument limit is read from the entry. One
        // argument is too many for "tables" (1 > 0) but fits "table_fields", which fails only from
        // two on.
        if (!entry || arguments.size() > (entry->takesName ? 1u : 0u))
            return raise(kQEInvalidCommand);
        // Open for design only does not count.
        if (entry->needsOpen && state != QEConnectionOpen)
            return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
        // No argument and an argument of blanks both end as an empty name, which ownedItems takes
        // as "every owner".
        SWCharString ownerName = arguments.empty() ? SWCharString() : arguments.front();
        ownerName.trim();

        IQEConnection* self = this;
        HRESULT hr = S_OK;
        switch (entry->command) {
        case Command::SessionProperties:
        case Command::ConnectionProperties: {
            CComPtr<IQEProperties> properties;
            // The two commands differ only in whose properties are read, the session's or this
            // connection's; the rowset is built the same way.
            hr = entry->command == Command::SessionProperties
                     ? static_cast<IQESession2*>(qeSession)->get_Properties(&properties)
                     : get_Properties(&properties);
            // A failure from a getter or from building the rowset is returned as it came, without
            // going through raise again.
            return FAILED(hr) ? hr : schemaRowset(properties.p, self, ppRowset);
        }
        case Command::Connections: {
            CComPtr<IQEConnections> connections;
            hr = static_cast<IQESession2*>(qeSession)->get_Connections(&connections);
            return FAILED(hr) ? hr : schemaRowset(connections.p, self, ppRowset);
        }
        case Command::ServerFunctionCategories:
        case Command::ServerFunctions: {
            CComPtr<IQEServerFunctionCategories> categories;
            hr = get_ServerFunctionCategories(VARIANT_TRUE, VARIANT_TRUE, &categories);
            // The categories serve both commands: one stops here with their rowset, the other goes
            // on to collect the functions inside them.
            if (FAILED(hr) || entry->command == Command::ServerFunctionCategories)
                return FAILED(hr) ? hr : schemaRowset(categories.p, self, ppRowset);
            CComPtr<IQEServerFunctions> functions;
            hr = ownedItems<CQEServerFunctions>(
                categories.p, ownerName, &IQEServerFunctionCategory::get_ServerFunctions,
                [this](CQEServerFunctions** made) {
                    return CQEServerFunctions::Create(made, qeSession, nullptr);
                },
                functions);
            return FAILED(hr) ? hr : schemaRowset(functions.p, self, ppRowset);
        }
        default:
            break;
        }
        // The four table commands meet here, as each starts from the connection's table list. The
        // tests below pick them off one by one, so their order decides what is left for the end.
        CComPtr<IQETables> tableList;
        hr = get_Tables(&tableList);
        if (FAILED(hr) || entry->command == Command::Tables)
            return FAILED(hr) ? hr : schemaRowset(tableList.p, self, ppRowset);
        if (entry->command == Command::TableFields) {
            CComPtr<IQEFields> fields;
            // With a table name this gives that table's own fields; without one, the lambda makes
            // the collection that the fields of all tables are gathered into.
            hr = ownedItems<CQEFields>(
                tableList.p, ownerName, &IQETable::get_Fields,
                [this](CQEFields** made) {
                    return CQEFields::Create(made, qeSession, false, true);
                },
                fields);
            return FAILED(hr) ? hr : schemaRowset(fields.p, self, ppRowset);
        }
        if (entry->command == Command::TableParameters) {
            CComPtr<IQEParameters> parameters;
            hr = ownedItems<CQEParameters>(
                tableList.p, ownerName, &IQETable::get_Parameters,
                [this](CQEParameters** made) {
                    return CQEParameters::CreateInstance(made, qeSession);
                },
                parameters);
            return FAILED(hr) ? hr : schemaRowset(parameters.p, self, ppRowset);
        }
        // Only the indexes command is left at this point, which is why it is not tested for.
        CComPtr<IQEIndexes> indexList;
        hr = ownedItems<CQEIndexes>(
            tableList.p, ownerName, &IQETable::get_Indexes,
            [this](CQEIndexes** made) { return CQEIndexes::Create(made, qeSession); }, indexList);
        return FAILED(hr) ? hr : schemaRowset(indexList.p, self, ppRowset);
    } catch (const std::bad_alloc&) {
        // The strings and the argument vector can throw when memory runs out; callers expect an
        // HRESULT, so the exception is turned into one here.
        return raise(E_OUTOFMEMORY);
    }
}
