/*
 * Judges aliases by a registry list or by the built-in set, and makes an acceptable alias from a
 * name. The built-in check and the replacement share IsValidAliasChar, so they cannot disagree
 * about a character.
 */
#include "tablealias.h"

#include "configkeys.h"
#include "configregistry.h"

#include <algorithm>

namespace {

// The registry list holds at most 199 characters.
constexpr uint32_t kAliasCharListSize = 200;

constexpr std::u16string_view kBuiltInInvalid = u"\t\n\r !\"#$%&()*+,-./:<>@\\^`{|}~";

bool isLineBreakOrTab(char16_t c) noexcept {
    return c == u'\t' || c == u'\n' || c == u'\r';
}

} // namespace

bool IsValidAliasChar(char16_t c) noexcept {
    return kBuiltInInvalid.find(c) == std::u16string_view::npos;
}

HRESULT CheckAliasAgainstRegistryList(std::u16string_view alias, bool& valid) {
    valid = false;
    if (alias.empty())
        return S_OK;
    char16_t list[kAliasCharListSize];
    // E_FAIL tells a missing list apart from a refused alias, which gives S_OK with valid false.
    if (!ReadConfigString(kDatabaseKey, nullptr, u"InvalidAliasCharList", list, kAliasCharListSize))
        return E_FAIL;
    const std::u16string_view invalid(list);
    valid = std::none_of(alias.begin(), alias.end(), [&](char16_t c) {
        // Line breaks and tabs are refused even when the list omits them.
        return isLineBreakOrTab(c) || invalid.find(c) != std::u16string_view::npos;
    });
    return S_OK;
}

bool IsValidAliasBuiltIn(std::u16string_view alias) noexcept {
    return !alias.empty() && std::all_of(alias.begin(), alias.end(), IsValidAliasChar);
}

NQLib500::SWCharString MakeValidAlias(std::u16string_view alias) {
    std::u16string made(alias);
    // Replacement is one for one, so "Order Details-2" becomes "Order_Details_2". Different names
    // can meet: "a b" and "a-b" both give "a_b". An empty name stays empty.
    std::replace_if(
        made.begin(), made.end(), [](char16_t c) { return !IsValidAliasChar(c); }, u'_');
    return NQLib500::SWCharString(std::move(made));
}
