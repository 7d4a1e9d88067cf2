// An executed query: its statement, the columns it returns and a cursor over its rows. The
// statement is prepared at execution and first run by the first read (or by describing a
// column whose type only a value shows), so that even the first, possibly long, step can be
// cancelled. Reading moves forward by stepping; a scrollable rowset (or one with bookmarks)
// keeps the rows it has read, so that moving back, to the last row or to a bookmark is served
// from them; without them the statement runs again and steps to the row. A bookmark is the
// row's number. The rowset holds its connection, which stays open until the rowset closes.
// Calls come from one thread at a time, except cancel(), which may come from any.
#ifndef ZXDB_SQLITE_ROWSET_H
#define ZXDB_SQLITE_ROWSET_H

#include "columntype.h"
#include "commandgenerator.h"
#include "connection.h"
#include "rowcache.h"
#include "statement.h"
#include "valuewriter.h"

#include <memory>

namespace zxsqlite {

struct RowsetColumn {
    Text name;
    std::optional<ColumnType> type; // known from the query or the declared type
};

class Rowset {
public:
    struct Command {
        SqlText sql;
        // Query types Tables and SingleTable: writes the command again for a new filter.
        std::unique_ptr<CommandGenerator> generator;
        // The required fields' types, one per column, when the query gave them.
        std::vector<std::optional<ColumnType>> fieldTypes;
    };

    Rowset(Connection& connection, Command command, bool keepRows);
    ~Rowset();
    Rowset(const Rowset&) = delete;
    Rowset& operator=(const Rowset&) = delete;

    static Rowset& fromHandle(DbRowsetHandle handle) {
        auto* rowset = static_cast<Rowset*>(handle);
        if (!rowset || rowset->magic_ != kMagic)
            failNotARowset();
        return *rowset;
    }
    DbRowsetHandle handle() { return this; }

    // DbRead_First ... DbRead_Bookmark; DbErr_NoError or DbErr_EndOfData.
    DbResult read(uint32_t direction, DbBookmark bookmark);
    DbBookmark bookmark() const;
    int64_t count();
    void cancel() { cancelled_.store(true); }
    // A new record selection for query types Tables and SingleTable; others keep their command
    // (the engine then filters their records itself). The cursor goes back before the start.
    void updateFilter(const DbRangeInfo* filter);

    size_t columnCount() const { return columns_.size(); }
    const Text& columnName(size_t column) const { return columns_[column].name; }
    const ColumnType& columnType(size_t column);
    // The 0-based column a binding names: by ordinal from 1, or by name with the name index of
    // the n-th repeat of a name; DbErr_BindNameNotAccepted for a name no column has.
    size_t bindColumn(const DbClientBinding& binding) const;
    // The current record's value of a column as `valueType` (its own type for 255).
    void readValue(size_t column, uint32_t valueType, const FieldValueOut& out);

private:
    [[noreturn]] static void failNotARowset();
    void prepare(const SqlText& sql);
    bool stepStatement();
    void restartStatement();
    bool moveTo(int64_t row);
    int64_t rowTotal();
    // The statement's value of a column of the current row (a rowset without kept rows).
    sqlite3_value* currentValue(size_t column);
    // Fails without a current record; steps the statement back to it after a failure.
    void returnToCurrentRow();

    static constexpr uint32_t kMagic = 0x52535152; // "RQSR"
    uint32_t magic_ = kMagic;
    ConnectionRef connection_;
    std::unique_ptr<CommandGenerator> generator_;
    std::vector<std::optional<ColumnType>> fieldTypes_;
    SqlText::Rendered command_;
    std::unique_ptr<Statement> statement_;
    std::vector<RowsetColumn> columns_;
    std::atomic<bool> cancelled_{false};
    bool keepRows_;
    bool reading_ = false; // holds the connection's read snapshot
    RowCache rows_;
    int64_t statementRow_ = 0; // rows the statement has stepped to; 0 before the first
    bool statementHasRow_ = false;
    bool statementDone_ = false;
    std::optional<int64_t> total_;
    int64_t position_ = 0; // the current row from 1; 0 before the first
    bool afterEnd_ = false;
};

} // namespace zxsqlite

#endif
