// The maps between the numbers and the constant names of the enumerations that saved data
// holds. Saved data holds the numbers only and the archives do not consult the maps, so they
// stay empty; savers and loaders still hand the enumeration's map to writeEnum and readEnum.
#ifndef ZXQE_QEENUMMAPS_H
#define ZXQE_QEENUMMAPS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// The persisted enumerations, each with its map.
enum class QEPersistedEnum {
    ValueType,
    ParameterDirection,
    TableType,
    SummaryOpType,
    LinkOperator,
    JoinType,
    RangeNodeType,
    RangeOperator,
    TableJoinEnforced,
    ParameterSortOrder,
    ParameterSortMethod,
    ParameterDefaultValueDisplayType,
};
inline constexpr size_t kQEPersistedEnumCount = 12;

// One enumeration's values and their constant names.
class QEEnumValueToNameMap {
public:
    std::map<int32_t, std::u16string> names;
};

// One map per persisted enumeration: what a save passes to writeEnum.
class QEEnumValueToNameMaps {
public:
    const QEEnumValueToNameMap* getEnumNames(QEPersistedEnum which) const noexcept {
        return &maps[size_t(which)];
    }

private:
    QEEnumValueToNameMap maps[kQEPersistedEnumCount];
};

// Every constant name of the persisted enumerations with its value: what a load passes to
// readEnum.
class QEEnumNameToValueMap {
public:
    const QEEnumNameToValueMap* getEnumValues() const noexcept { return this; }

    std::map<std::u16string, int32_t> values;
};

#endif
