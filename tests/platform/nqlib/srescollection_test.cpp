#include "nqlib/srescollection.h"

#include <gtest/gtest.h>

using NQLib500::SResCollection;
using NQLib500::SResString;
using NQLib500::SWCharString;

namespace {

// Deliberately out of order, with a repeated entry and a null text.
const SResString kUnsorted[] = {
    {3082, 102, u"Hola"},
    {1033, 101, u"World"},
    {1031, 100, u"Hallo"},
    {1033, 100, u"Hello"},
    {1033, 101, u"Later duplicate"},
    {2057, 101, u"World (GB)"},
    {1034, 103, u"Adiós"},
    {1033, 300, nullptr},
};

struct LoadCase {
    uint32_t id;
    LCID lcid;
    bool found;
    const char16_t* text;
};

// Exact language, then the same primary language, then 1033; otherwise nothing.
const LoadCase kLoadCases[] = {
    {100, 1033, true, u"Hello"},      {100, 1031, true, u"Hallo"},
    {101, 1033, true, u"World"}, // the first of a repeated entry counts
    {101, 2057, true, u"World (GB)"}, {100, 2057, true, u"Hello"}, // en-GB lacks it: 1033
    {101, 3081, true, u"World"}, // en-AU: English entries, lowest LCID first
    {100, 3079, true, u"Hallo"}, // de-AT: de-DE
    {103, 3082, true, u"Adiós"}, // es-ES lacks it: es-ES_tradnl
    {102, 1034, true, u"Hola"},       {101, 1041, true, u"World"}, // Japanese: 1033
    {101, 0, true, u"World"},                                      // unknown language: 1033
    {102, 1041, false, u""},                                       // only Spanish has it
    {300, 1033, false, u""},                                       // a null text is no entry
    {999, 1033, false, u""},
};

TEST(SResCollectionTest, LookupsHitAndMiss) {
    const SResCollection collection(u"zxqe", u"/opt/zx/", kUnsorted,
                                    sizeof kUnsorted / sizeof kUnsorted[0]);
    EXPECT_EQ(collection.size(), 6u);
    EXPECT_EQ(collection.moduleName(), u"zxqe");
    EXPECT_EQ(collection.folder(), u"/opt/zx/");
    for (const LoadCase& c : kLoadCases) {
        SWCharString text(u"stale");
        EXPECT_EQ(collection.LoadString(c.id, c.lcid, text), c.found) << c.id << "/" << c.lcid;
        EXPECT_EQ(text, c.text) << c.id << "/" << c.lcid;
    }
}

TEST(SResCollectionTest, EmptyTable) {
    const SResCollection collection(u"none", u"", nullptr, 5);
    SWCharString text(u"stale");
    EXPECT_FALSE(collection.LoadString(100, 1033, text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(collection.size(), 0u);
}

} // namespace
