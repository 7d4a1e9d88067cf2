// The values of a query's named parameters, copied from its definition so that they outlive
// the call: a selection that names a parameter, and a placeholder "{?name}" of command text,
// take the value given for that name (names compared without regard to case).
#ifndef ZXDB_SQLITE_PARAMETERVALUES_H
#define ZXDB_SQLITE_PARAMETERVALUES_H

#include "text16.h"

#include <memory>
#include <vector>

namespace zxsqlite {

class ParameterValues {
public:
    ParameterValues() = default;
    // Every parameter of the definition that has an input value.
    explicit ParameterValues(const DbQueryDefinition* definition);

    // Null when no value was given for the name.
    const DbValue* find(TextView name) const;

private:
    struct Release {
        void operator()(DbValue* value) const noexcept;
    };
    std::vector<std::pair<Text, std::unique_ptr<DbValue, Release>>> values_;
};

} // namespace zxsqlite

#endif
