// The SQL condition of a selection tree, as the engine's own record test decides: And holds
// when every child holds, Or when one does; a node without content holds; a field range tests
// its field with one of the twelve range operators against a value, a list of values (any of
// them), a range (between its ends, an open end unbounded), another field or a named
// parameter's value. A null field satisfies only "is null"; a negated operator is "not null
// and not the test". Like patterns use "?" for one character, "*" for any run and "\" to take
// the next character as it is. Texts compare without regard to case unless the logon asked for
// case; date fields compare through their date keys. Every value is bound.
#ifndef ZXDB_SQLITE_SELECTIONWRITER_H
#define ZXDB_SQLITE_SELECTIONWRITER_H

#include "fieldwriter.h"
#include "parametervalues.h"

namespace zxsqlite {

class SelectionWriter {
public:
    // `display`: a parameter without a value is written as its placeholder "{?name}" instead
    // of failing.
    SelectionWriter(const FieldWriter& fields, const ParameterValues& parameters, bool display)
        : fields_(fields), parameters_(parameters), display_(display) {}

    // Empty when the tree holds for every record.
    SqlText write(const DbRangeInfo* node) const;

private:
    SqlText fieldRange(const DbFieldRange& range) const;
    SqlText test(uint32_t op, const DbFieldInfo& field, const SqlText& column,
                 const DbValue* value) const;
    // `column` `comparison` (" = ", " < ", " >= " ...) the value or field.
    SqlText compare(TextView comparison, const DbFieldInfo& field, const SqlText& column,
                    const DbValue& value) const;
    SqlText operand(const DbValue& value) const;
    uint32_t dateTypeOf(const DbFieldInfo& field, const DbValue& value) const;
    SqlText pattern(uint32_t op, const SqlText& column, const DbValue& value) const;
    SqlText range(const DbFieldInfo& field, const SqlText& column, const DbValue& value) const;
    SqlText list(uint32_t op, const DbFieldInfo& field, const SqlText& column,
                 const DbValue& value) const;

    const FieldWriter& fields_;
    const ParameterValues& parameters_;
    bool display_;
};

} // namespace zxsqlite

#endif
