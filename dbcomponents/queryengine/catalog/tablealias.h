// The engine's own rules for table aliases: the characters an alias may not hold (a list the
// registry may give, or the built-in set), and the alias made from a name by replacing every
// character the built-in set does not allow. The table's alias put and the driver's own check
// build on them (CQETable).
#ifndef ZXQE_CATALOG_TABLEALIAS_H
#define ZXQE_CATALOG_TABLEALIAS_H

#include "nqlib/swcharstring.h"
#include "win/hresult.h"

#include <string_view>

// Whether the built-in set allows the code unit in an alias: every code unit but tab, line
// feed, carriage return, space and !"#$%&()*+,-./:<>@\^`{|}~.
bool IsValidAliasChar(char16_t c) noexcept;

// Checks the alias against "InvalidAliasCharList" (per user, then machine-wide; read at every
// call): valid unless it holds a tab, line feed or carriage return or a character of the list;
// an empty alias is not valid. E_FAIL when the registry has no usable list, which replaces the
// built-in set when there is one.
HRESULT CheckAliasAgainstRegistryList(std::u16string_view alias, bool& valid);

// True when the alias is not empty and the built-in set allows each of its code units.
bool IsValidAliasBuiltIn(std::u16string_view alias) noexcept;

// The alias with each code unit the built-in set does not allow replaced by '_'.
NQLib500::SWCharString MakeValidAlias(std::u16string_view alias);

#endif
