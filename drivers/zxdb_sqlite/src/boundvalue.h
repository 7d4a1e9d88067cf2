// A value the driver binds to a statement parameter: null, integer, real, text or bytes, made
// from an engine value of any value type that SQLite can hold.
#ifndef ZXDB_SQLITE_BOUNDVALUE_H
#define ZXDB_SQLITE_BOUNDVALUE_H

#include "text16.h"

#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace zxsqlite {

class BoundValue {
public:
    using Bytes = std::vector<uint8_t>;

    BoundValue() = default; // null
    static BoundValue integer(int64_t value) { return BoundValue(value); }
    static BoundValue real(double value) { return BoundValue(value); }
    static BoundValue text(Text value) { return BoundValue(std::move(value)); }
    static BoundValue bytes(Bytes value) { return BoundValue(std::move(value)); }

    // The value of an engine value buffer of `valueType` (layouts of zxdb_values.h): integers
    // and Booleans as integers, Number as real, Currency and Decimal as integers when they are
    // whole and fit, else as reals, dates and times as the ISO texts of datetimetext.h, text as
    // text, a blob's bytes. Types without an SQLite form fail with DbErr_ConversionFailed.
    static BoundValue fromBuffer(const void* buffer, uint32_t valueType);
    // A scalar DbValue; a value without content is null.
    static BoundValue fromValue(const DbValue& value);

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    const int64_t* asInteger() const { return std::get_if<int64_t>(&value_); }
    const double* asReal() const { return std::get_if<double>(&value_); }
    const Text* asText() const { return std::get_if<Text>(&value_); }
    const Bytes* asBytes() const { return std::get_if<Bytes>(&value_); }

    // sqlite3_bind_* at the 1-based index; returns SQLite's result code.
    int bindTo(sqlite3_stmt* statement, int index) const;

private:
    template <class T>
    explicit BoundValue(T value) : value_(std::move(value)) {}

    std::variant<std::monostate, int64_t, double, Text, Bytes> value_;
};

} // namespace zxsqlite

#endif
