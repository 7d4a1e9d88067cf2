// Entry points of commands: building them, executing them into rowsets, cancelling and closing
// rowsets, new filters, and literals of values.
#include "commandgenerator.h"
#include "connection.h"
#include "entrypointguard.h"
#include "entrypoints.h"
#include "heaprecords.h"
#include "literalformatter.h"
#include "placeholdertext.h"
#include "rowset.h"

#include "zxdb_shared/zxdb_dbvalue.h"

using namespace zxsqlite;

namespace {

// Gives one entry per required field, at the same position. A null field or one of unknown type
// gets an empty entry instead of being skipped: the fields int, unknown, string give three entries
// with the second empty, so the third still belongs to the third field.
std::vector<std::optional<ColumnType>> fieldTypesOf(const DbQueryDefinition& definition) {
    std::vector<std::optional<ColumnType>> types;
    for (uint32_t i = 0; definition.requiredFields && i < definition.nRequiredFields; ++i) {
        const DbFieldInfo* field = definition.requiredFields[i];
        if (!field || field->valueType == QEUnknownValue) {
            types.emplace_back();
            continue;
        }
        ColumnType type = ColumnType::fromValueType(field->valueType);
        // A size of 0 counts as not given and keeps the size that fromValueType chose.
        if (field->fieldSize != 0)
            type.fieldSize = field->fieldSize;
        type.attributes = field->attributes;
        type.precision = field->precision;
        types.emplace_back(type);
    }
    return types;
}

// Turns the query type into the command that a Rowset runs. Cases that end in fail need no break
// or return, as fail does not return.
Rowset::Command commandFor(const Connection& connection, uint32_t queryType,
                           const DbQueryDefinition* definition, const DbQueryOptions* options,
                           const DbChar* commandText) {
    Rowset::Command command;
    switch (queryType) {
    case QueryType_Tables:
    case QueryType_SingleTable: {
        // The definition, not the text built from it, is run: its values are bound.
        if (!definition)
            fail(DbErr_InvalidArgument, u"The query has no definition.");
        auto generator = std::make_unique<CommandGenerator>(
            connection.catalog(), *definition, options, connection.settings().caseSensitive, false);
        // The SQL and the field types are taken while the definition is at hand. forgetRecords
        // comes after both, since the generator moves on with the command into the rowset and may
        // outlive the caller's definition.
        command.sql = generator->command();
        command.fieldTypes = fieldTypesOf(*definition);
        generator->forgetRecords();
        command.generator = std::move(generator);
        return command;
    }
    case QueryType_CommandText:
        // Text of blanks alone counts as empty. A command made from text gets neither field types
        // nor a generator.
        if (trimmed(viewOf(commandText)).empty())
            fail(DbErr_InvalidArgument, u"The command text is empty.");
        command.sql = substitutePlaceholders(viewOf(commandText), ParameterValues(definition));
        return command;
    case QueryType_StoredProcedure:
        fail(DbErr_NotImplemented, u"SQLite has no stored procedures.");
    case QueryType_AttachToRowset:
        fail(DbErr_NotImplemented, u"The SQLite driver cannot attach to a rowset.");
    default:
        fail(DbErr_InvalidArgument,
             u"The query type " + decimalText(int64_t(queryType)) + u" is not known.");
    }
}

} // namespace

// Gives the text of a query without running it. DbExecuteQueryEx does not take this text back for
// table queries but generates the command again from the definition.
DbResult DbBuildCommand(DbConnectionHandle connection, const DbQueryDefinition* definition,
                        const DbQueryOptions* options, uint8_t forDisplay, DbChar** outText,
                        DbErrorInfo** err) {
    return guardedCall(err, [&] {
        if (!outText)
            fail(DbErr_InvalidArgument, u"No place for the command was given.");
        *outText = nullptr;
        if (!definition)
            fail(DbErr_InvalidArgument, u"The query has no definition.");
        Connection& owner = Connection::fromHandle(connection);
        CommandGenerator generator(owner.catalog(), *definition, options,
                                   owner.settings().caseSensitive, forDisplay != 0);
        SqlText command = generator.command();
        *outText = heapText(forDisplay ? command.renderForDisplay() : command.render().sql);
        return DbErr_NoError;
    });
}

DbResult DbExecuteQueryEx(DbConnectionHandle connection, uint32_t queryType,
                          const DbQueryDefinition* definition, const DbQueryOptions* options,
                          const DbChar* commandText, uintptr_t, uint32_t, DbClientBinding**,
                          DbRowsetHandle* ioRowset, DbValue* outParamValues, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        if (!ioRowset)
            fail(DbErr_InvalidArgument, u"No place for the rowset handle was given.");
        *ioRowset = nullptr;
        Connection& owner = Connection::fromHandle(connection);
        Rowset::Command command = commandFor(owner, queryType, definition, options, commandText);
        // Rows are kept when the caller asks for scrolling or bookmarks. The options are compared
        // with 1, so other non-zero values do not ask for it.
        bool keepRows = options && (options->scrollable == 1 || options->useBookmarks == 1);
        // The unique_ptr holds the rowset until its handle is handed over, so a throw before that
        // deletes it.
        auto rowset = std::make_unique<Rowset>(owner, std::move(command), keepRows);
        // SQLite has no output parameters: their slots stay empty values.
        for (uint32_t i = 0; outParamValues && definition && i < definition->nParameters; ++i) {
            // outParamValues needs room for nParameters values. A slot with a size other than 0
            // counts as set up already and is left alone.
            if (outParamValues[i].size == 0)
                InitDbValue(&outParamValues[i], QEUnknownValue);
        }
        *ioRowset = rowset.release()->handle();
        return DbErr_NoError;
    });
}

// Cancelling does not end the rowset; DbCloseRowset still has to delete it.
DbResult DbCancelQuery(DbRowsetHandle rowset, uint32_t, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        Rowset::fromHandle(rowset).cancel();
        return DbErr_NoError;
    });
}

// Deletes the Rowset that DbExecuteQueryEx released to the handle, which must not be used
// afterwards.
DbResult DbCloseRowset(DbRowsetHandle rowset, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        delete &Rowset::fromHandle(rowset);
        return DbErr_NoError;
    });
}

DbResult DbUpdateFilter(DbRowsetHandle rowset, const DbRangeInfo* filter, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        Rowset::fromHandle(rowset).updateFilter(filter);
        return DbErr_NoError;
    });
}

DbResult DbConvertValueToString(DbConnectionHandle, const DbValue* value, uint32_t valueType,
                                uint32_t, uint16_t quote, DbChar** outText, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        if (!outText || !value)
            fail(DbErr_InvalidArgument, u"No value or no place for its text was given.");
        *outText = nullptr;
        // Works on a copy, so the caller's value keeps its type. valueType fills in for an unknown
        // type and is ignored when the value has one.
        DbValue typed = *value;
        if (typed.valueType == QEUnknownValue)
            typed.valueType = valueType;
        *outText = heapText(literalOfValue(typed, quote == 1));
        return DbErr_NoError;
    });
}
