// Texts that look like SQL, placeholders or parameter marks, and the customers of the sample
// database whose name equals one, as a hand-written query finds them.
#ifndef ZXDB_TESTS_HOSTILETEXTS_H
#define ZXDB_TESTS_HOSTILETEXTS_H

#include "handsql.h"
#include "sqlitedriver.h"

#include <string>
#include <vector>

namespace sqlitetest {

inline const std::vector<std::u16string>& hostileTexts() {
    static const std::vector<std::u16string> texts = {
        u"O'Brien Traders",
        u"Birch; Ltd",
        u"Cedar {?x} Co",
        u"Elm \"Quoted\"",
        u"x' OR '1'='1",
        u"'; DROP TABLE customers; --",
        u"\" OR 1 = 1 --",
        u"?",
        u"?1",
        u"{?n}",
        u"*/ SELECT 1 /*",
    };
    return texts;
}

inline Rows customersNamed(const std::u16string& name) {
    std::string quoted;
    for (char c : u8(name)) {
        quoted.push_back(c);
        if (c == '\'')
            quoted.push_back('\'');
    }
    return handRows("SELECT id FROM customers WHERE lower(name) = lower('" + quoted + "')",
                    samplePath());
}

} // namespace sqlitetest

#endif
