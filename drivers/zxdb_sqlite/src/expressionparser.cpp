/*
 * Checks and types an expression by letting SQLite prepare it as the single column of a SELECT
 * over the given tables. The statement is then asked for a declared type, or stepped until a
 * non-null value shows a storage class. The caller's field is written only at the end, so a
 * failure leaves it as it was.
 */
#include "expressionparser.h"

#include "drivererror.h"
#include "fieldwriter.h"
#include "statement.h"
#include "tablescope.h"

#include "zxdb_shared/zxdb_qeenums.h"
#include "zxdb_shared/zxdb_records.h"

namespace zxsqlite {

namespace {

// Rows looked at for a value that shows the expression's type.
constexpr int kRowsToType = 100;

} // namespace

void parseExpression(const Connection& connection, DbFieldInfo& field, uint32_t nTables,
                     DbTableInfo* const* tables) {
    if (trimmed(viewOf(field.expressionText)).empty())
        fail(DbErr_InvalidArgument, u"The expression is empty.");
    Catalog catalog = connection.catalog();
    TableScope scope(catalog, tables, nTables);
    FieldWriter fields(scope, connection.settings().caseSensitive);
    // The copy is marked as an expression, so that column() writes its text whatever kind the
    // caller's field has.
    DbFieldInfo expression = field;
    expression.fieldKind = QEFieldKind_Expression;
    expression.summaryOperation = QESummaryOp_None;
    SqlText sql;
    sql.append(u"SELECT ").append(fields.column(expression));
    std::vector<SqlText> references;
    for (const ScopeTable& table : scope.tables())
        references.push_back(TableScope::reference(table));
    if (!references.empty())
        sql.append(u" FROM ").append(joined(references, u" CROSS JOIN "));
    sql.append(u" LIMIT ").append(decimalText(int64_t(kRowsToType)));
    Statement statement(connection.db(), sql.render().sql);
    // This comes before the first step, because stepping is what would carry out a change.
    if (!statement.readOnly())
        fail(DbErr_InvalidArgument, u"The expression would change the database.");
    ColumnType type;
    if (Text declared = statement.columnDeclaredType(0); !declared.empty()) {
        type = ColumnType::fromDeclaredType(declared);
    } else {
        // Starting as null lets the loop run, and an empty result leaves it so.
        int storageClass = 5; // SQLITE_NULL
        while (storageClass == 5 && statement.step())
            storageClass = statement.columnType(0);
        type = ColumnType::fromStorageClass(storageClass);
    }
    field.valueType = type.valueType;
    field.fieldSize = type.fieldSize;
    field.attributes = type.attributes;
    field.precision = type.precision;
}

} // namespace zxsqlite
