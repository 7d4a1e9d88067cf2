#include "rowset.h"

#include "dbmutexlock.h"
#include "drivererror.h"

#include "zxdb_shared/zxdb_records.h"

#include <optional>

namespace zxsqlite {

namespace {

// The n of a name ending in "(n)", as the engine renames repeated names; 0 for none.
uint32_t repeatIndexOf(TextView name, TextView& base) {
    if (name.size() < 4 || name.back() != u')')
        return 0;
    size_t open = name.rfind(u'(');
    if (open == TextView::npos || open + 2 >= name.size())
        return 0;
    uint64_t number = 0;
    for (size_t i = open + 1; i + 1 < name.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9' || number > 429496729)
            return 0;
        number = number * 10 + uint64_t(name[i] - u'0');
    }
    base = name.substr(0, open);
    return uint32_t(number);
}

} // namespace

Rowset::Rowset(Connection& connection, Command command, bool keepRows)
    : connection_(connection), generator_(std::move(command.generator)),
      fieldTypes_(std::move(command.fieldTypes)), keepRows_(keepRows), rows_(0) {
    prepare(command.sql);
    // Only a statement that returns rows reads under the snapshot: ATTACH, BEGIN and the like
    // cannot run inside a transaction.
    reading_ = !columns_.empty();
    if (reading_)
        connection_->beginReading();
}

Rowset::~Rowset() {
    magic_ = 0;
    rows_.clear();
    statement_.reset();
    if (reading_)
        connection_->endReading();
}

void Rowset::failNotARowset() {
    fail(DbErr_InvalidArgument, u"The rowset handle is not valid.");
}

void Rowset::prepare(const SqlText& sql) {
    SqlText::Rendered rendered = sql.render();
    auto statement = std::make_unique<Statement>(connection_->db(), rendered.sql);
    statement->bindRendered(rendered.values);
    if (generator_ && !statement->readOnly())
        fail(DbErr_InvalidArgument, u"The query's command would change the database.");
    // SQLite refuses changes to a read-only database itself, but not every write: VACUUM INTO
    // creates a file, and temporary tables change the connection.
    if (connection_->settings().readOnly && !statement->readOnly())
        fail(DbErr_InvalidArgument,
             u"The logon is read-only, and the command would change data or write files.");
    std::vector<RowsetColumn> columns;
    for (int i = 0; i < statement->columnCount(); ++i) {
        RowsetColumn column;
        column.name = statement->columnName(i);
        if (size_t(i) < fieldTypes_.size() && fieldTypes_[size_t(i)])
            column.type = fieldTypes_[size_t(i)];
        else if (Text declared = statement->columnDeclaredType(i); !declared.empty())
            column.type = ColumnType::fromDeclaredType(declared);
        columns.push_back(std::move(column));
    }
    rows_.reset(int(columns.size()));
    command_ = std::move(rendered);
    statement_ = std::move(statement);
    columns_ = std::move(columns);
    statementRow_ = 0;
    statementHasRow_ = false;
    statementDone_ = false;
    total_.reset();
    position_ = 0;
    afterEnd_ = false;
}

bool Rowset::stepStatement() {
    if (statementDone_)
        return false;
    // Kept rows are copied under the same hold of the connection's mutex as the step that
    // made them; otherwise the statement's own step holds it.
    std::optional<DbMutexLock> lock;
    if (keepRows_)
        lock.emplace(connection_->db());
    bool row = false;
    try {
        row = statement_->step(&cancelled_);
    } catch (...) {
        // SQLite starts a failed statement over at its next step: count from the start again,
        // so that a later read steps to its record anew.
        restartStatement();
        throw;
    }
    if (row) {
        ++statementRow_;
        statementHasRow_ = true;
        if (keepRows_ && size_t(statementRow_) > rows_.size())
            rows_.append(statement_->handle());
        return true;
    }
    statementHasRow_ = false;
    statementDone_ = true;
    total_ = statementRow_;
    return false;
}

void Rowset::restartStatement() {
    statement_->reset();
    statementRow_ = 0;
    statementHasRow_ = false;
    statementDone_ = false;
}

bool Rowset::moveTo(int64_t row) {
    if (row < 1)
        return false;
    if (keepRows_) {
        while (int64_t(rows_.size()) < row && stepStatement()) {
        }
        if (int64_t(rows_.size()) < row)
            return false;
        position_ = row;
        afterEnd_ = false;
        return true;
    }
    if (row < statementRow_ || (row == statementRow_ && !statementHasRow_))
        restartStatement();
    while (statementRow_ < row && stepStatement()) {
    }
    if (statementRow_ != row || !statementHasRow_)
        return false;
    position_ = row;
    afterEnd_ = false;
    return true;
}

int64_t Rowset::rowTotal() {
    while (!total_ && stepStatement()) {
    }
    return total_.value_or(0);
}

DbResult Rowset::read(uint32_t direction, DbBookmark bookmark) {
    int64_t target = 0;
    switch (direction) {
    case DbRead_First:
        target = 1;
        break;
    case DbRead_Next:
        if (afterEnd_)
            return DbErr_EndOfData;
        target = position_ + 1;
        break;
    case DbRead_Previous:
        target = afterEnd_ ? rowTotal() : position_ - 1;
        break;
    case DbRead_Last:
        target = rowTotal();
        break;
    case DbRead_Bookmark:
        target = int64_t(reinterpret_cast<intptr_t>(bookmark));
        if (target < 1)
            fail(DbErr_InvalidArgument, u"The bookmark does not name a record.");
        break;
    default:
        fail(DbErr_InvalidArgument,
             u"The read direction " + decimalText(int64_t(direction)) + u" is not known.");
    }
    if (moveTo(target))
        return DbErr_NoError;
    if (direction == DbRead_Bookmark)
        fail(DbErr_InvalidArgument, u"The bookmark does not name a record.");
    bool backward = direction == DbRead_Previous;
    position_ = 0;
    afterEnd_ = !backward && target >= 1;
    return DbErr_EndOfData;
}

DbBookmark Rowset::bookmark() const {
    if (position_ < 1 || afterEnd_)
        fail(DbErr_InvalidArgument, u"There is no current record to mark.");
    return reinterpret_cast<DbBookmark>(intptr_t(position_));
}

int64_t Rowset::count() {
    if (total_)
        return *total_;
    if (generator_) {
        Text sql = u"SELECT count(*) FROM (" + command_.sql + u"\n)";
        Statement counting(connection_->db(), sql);
        counting.bindRendered(command_.values);
        counting.step(&cancelled_);
        total_ = counting.columnInteger(0);
        return *total_;
    }
    Statement counting(connection_->db(), command_.sql);
    counting.bindRendered(command_.values);
    int64_t rows = 0;
    while (counting.step(&cancelled_))
        ++rows;
    total_ = rows;
    return rows;
}

void Rowset::updateFilter(const DbRangeInfo* filter) {
    if (!generator_) {
        restartStatement();
        position_ = 0;
        afterEnd_ = false;
        return;
    }
    prepare(generator_->commandTemplate().render(generator_->selection(filter)));
}

const ColumnType& Rowset::columnType(size_t column) {
    RowsetColumn& entry = columns_[column];
    if (!entry.type) {
        // Only a value shows the type of an expression: the first row's, read ahead.
        if (statementRow_ == 0 && !statementDone_)
            stepStatement();
        int storageClass = 5; // SQLITE_NULL
        if (keepRows_ && rows_.size() > 0)
            storageClass = rows_.cell(0, int(column)).storageClass;
        else if (statementHasRow_)
            storageClass = statement_->columnType(int(column));
        entry.type = ColumnType::fromStorageClass(storageClass);
    }
    return *entry.type;
}

size_t Rowset::bindColumn(const DbClientBinding& binding) const {
    if (binding.bindingKind == DbBinding_ByOrdinal) {
        if (binding.ordinal < 1 || binding.ordinal > columns_.size())
            fail(DbErr_InvalidArgument,
                 u"The rowset has no column " + decimalText(int64_t(binding.ordinal)) + u".");
        return binding.ordinal - 1;
    }
    if (binding.bindingKind != DbBinding_ByName)
        fail(DbErr_InvalidArgument, u"The binding kind is not known.");
    TextView name = viewOf(binding.fieldName);
    auto nth = [this](TextView wanted, uint32_t repeat) -> std::optional<size_t> {
        uint32_t seen = 0;
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (equalsNoCase(columns_[i].name, wanted) && seen++ == repeat)
                return i;
        }
        return std::nullopt;
    };
    if (auto column = nth(name, binding.nameIndex))
        return *column;
    // "Name(n)": the engine's name for the n-th repeat of Name.
    TextView base;
    if (binding.nameIndex == 0) {
        if (uint32_t repeat = repeatIndexOf(name, base); repeat > 0) {
            if (auto column = nth(base, repeat))
                return *column;
        }
    }
    throw DriverError(DbErr_BindNameNotAccepted,
                      u"The rowset has no column named '" + Text(name) + u"'.");
}

void Rowset::returnToCurrentRow() {
    if (position_ < 1 || afterEnd_)
        fail(DbErr_InvalidArgument, u"There is no current record.");
    // The statement left the record after a failure: run it again to the record.
    if ((statementRow_ != position_ || !statementHasRow_) && !moveTo(position_))
        fail(DbErr_Unexpected, u"The current record can no longer be read.");
}

inline sqlite3_value* Rowset::currentValue(size_t column) {
    if (position_ < 1 || afterEnd_ || statementRow_ != position_ || !statementHasRow_)
        returnToCurrentRow();
    return sqlite3_column_value(statement_->handle(), int(column));
}

void Rowset::readValue(size_t column, uint32_t valueType, const FieldValueOut& out) {
    if (column >= columns_.size())
        fail(DbErr_InvalidArgument, u"The field binding is not valid.");
    if (valueType == QEUnknownValue || valueType == QESameAsInputValue)
        valueType = columnType(column).valueType;
    const TextView name = columns_[column].name;
    if (keepRows_) {
        if (position_ < 1 || afterEnd_)
            fail(DbErr_InvalidArgument, u"There is no current record.");
        writeFieldValue(rows_.cell(size_t(position_ - 1), int(column)), valueType, name, out);
        return;
    }
    // SQLite takes the connection's mutex for the column's value itself. A number or NULL is
    // then read as it stands, which changes nothing SQLite shares across the connection; only a
    // text or blob, which SQLite may convert into memory of the connection, is read under the
    // mutex.
    sqlite3_value* value = currentValue(column);
    const int storageClass = sqlite3_value_type(value);
    if (storageClass != SQLITE_TEXT && storageClass != SQLITE_BLOB) {
        writeFieldValue(Cell::ofNumber(value, storageClass), valueType, name, out);
        return;
    }
    // A short ASCII text is widened by the driver, also for a text read: the same characters
    // as SQLite's UTF-16 copy, without the copy's allocation. Only bytes come as they are.
    NarrowTextScratch scratch;
    DbMutexLock lock(connection_->mutex());
    writeFieldValue(valueType == QEBlobValue ? Cell::ofValue(value, storageClass)
                                             : Cell::ofValueNarrow(value, storageClass, scratch),
                    valueType, name, out);
}

} // namespace zxsqlite
