/*
 * Finds the strings of one module by id and LCID, falling back to related languages. The
 * constructor builds a sorted index of pointers into the caller's table, without repeats, and from
 * it the ascending list of LCIDs that occur. Lookups are binary searches in that index and change
 * nothing. The entries are not copied, so the table must outlive the collection.
 */
#include "nqlib/srescollection.h"

#include <algorithm>

namespace NQLib500 {

namespace {

constexpr LCID kFallbackLcid = 1033;

// Orders by LCID first and id second. The constructor's sort and the search in find must use this
// same order.
bool keyLess(const SResString* a, const SResString* b) {
    return a->lcid != b->lcid ? a->lcid < b->lcid : a->id < b->id;
}

LCID primaryLanguage(LCID lcid) {
    return lcid & 0x3FF;
}

} // namespace

SResCollection::SResCollection(SWCharString moduleName, SWCharString folder,
                               const SResString* table, size_t count)
    : m_moduleName(std::move(moduleName)), m_folder(std::move(folder)) {
    // A null table leaves the collection empty, and every lookup then fails. Entries without text
    // are left out, so such an id counts as missing and LoadString goes on to its fallbacks.
    if (table) {
        m_entries.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            if (table[i].text) {
                m_entries.push_back(&table[i]);
            }
        }
    }
    // A sorted table (the normal case) is already in order; stable sorting keeps the first of
    // repeated entries first, and unique then drops the others.
    if (!std::is_sorted(m_entries.begin(), m_entries.end(), keyLess)) {
        std::stable_sort(m_entries.begin(), m_entries.end(), keyLess);
    }
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end(),
                                [](const SResString* a, const SResString* b) {
                                    return !keyLess(a, b) && !keyLess(b, a);
                                }),
                    m_entries.end());
    for (const SResString* e : m_entries) {
        // The entries are grouped by LCID here, so comparing with the last one added is enough to
        // keep the list free of repeats.
        if (m_lcids.empty() || m_lcids.back() != e->lcid) {
            m_lcids.push_back(e->lcid);
        }
    }
}

const char16_t* SResCollection::find(uint32_t id, LCID lcid) const noexcept {
    // The key needs no text because keyLess reads only the LCID and the id.
    const SResString key{lcid, id, nullptr};
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), &key, keyLess);
    return it != m_entries.end() && (*it)->lcid == lcid && (*it)->id == id ? (*it)->text : nullptr;
}

// Tries the exact LCID, then the other LCIDs of the same primary language in ascending order, then
// 1033. The fallback is made for each string separately: an id missing for 2055 is looked up under
// 1031 if the table has that, as both give 7 in the low ten bits. When nothing is found, text is
// emptied.
bool SResCollection::LoadString(uint32_t id, LCID lcid, SWCharString& text) const {
    const char16_t* found = find(id, lcid);
    for (size_t i = 0; !found && i < m_lcids.size(); ++i) {
        if (m_lcids[i] != lcid && primaryLanguage(m_lcids[i]) == primaryLanguage(lcid)) {
            found = find(id, m_lcids[i]);
        }
    }
    if (!found && lcid != kFallbackLcid) {
        found = find(id, kFallbackLcid);
    }
    if (!found) {
        text.clear();
        return false;
    }
    text.assign(found);
    return true;
}

} // namespace NQLib500
