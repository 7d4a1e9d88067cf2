// quallevel: one level of qualifiers while an explorer node builds its children: its name and
// description, the levels below it (by name, compared case-sensitively, in ascending order) and
// the driver records of the tables placed at it, in the order they came.
#ifndef ZXQE_CATALOG_QUALLEVEL_H
#define ZXQE_CATALOG_QUALLEVEL_H

#include "dbrecord.h"
#include "nqlib/swcharstring.h"

#include <map>
#include <memory>
#include <string>

struct quallevel {
    NQLib500::SWCharString name;
    NQLib500::SWCharString description;
    std::map<std::u16string, std::unique_ptr<quallevel>> children;
    DbRecordList<DbTableInfo> tables;

    // The child level of the name, made with the description when there is none yet.
    quallevel& childNamed(std::u16string_view childName, std::u16string_view childDescription);
    // Merges a driver's qualifier tree below this level: a child level of its name takes its
    // children the same way; a new name adds the whole tree.
    void mergeQualifier(const DbTableQualifier& qualifier);
};

#endif
