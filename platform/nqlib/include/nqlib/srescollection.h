// The resource strings of one module: the text of a string id in a language (LCID), read from
// the string table the module carries (sresstringtable.h). The table is not copied; the module
// must stay loaded while the collection is used. Read-only after construction, so any thread
// may use it.
//
// A language the table lacks for an id falls back, in this order, to the other LCIDs of the same
// primary language (lowest first), then to 1033, the language every table of ours has. An id
// that none of these has gives an empty text and false.
#ifndef NQLIB_SRESCOLLECTION_H
#define NQLIB_SRESCOLLECTION_H

#include "nqlib/sresstringtable.h"
#include "nqlib/swcharstring.h"
#include "win/wintypes.h"

#include <vector>

namespace NQLib500 {

class NQLIB_API SResCollection {
public:
    /// Entries with a null text are left out. A table that is not sorted, or that repeats an
    /// (LCID, id), is indexed in sorted order; of repeated entries the first counts.
    SResCollection(SWCharString moduleName, SWCharString folder, const SResString* table,
                   size_t count);

    bool LoadString(uint32_t id, LCID lcid, SWCharString& text) const;

    const SWCharString& moduleName() const noexcept { return m_moduleName; }
    const SWCharString& folder() const noexcept { return m_folder; }
    /// Number of (LCID, id) entries.
    size_t size() const noexcept { return m_entries.size(); }

private:
    const char16_t* find(uint32_t id, LCID lcid) const noexcept;

    SWCharString m_moduleName;
    SWCharString m_folder;
    std::vector<const SResString*> m_entries; // sorted by (lcid, id)
    std::vector<LCID> m_lcids;                // the distinct LCIDs, ascending
};

} // namespace NQLib500

#endif
