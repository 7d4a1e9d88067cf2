/*
 * Checks the engine's built-in message table in two ways: as the whole array that zxqeStringTable
 * returns with its count, and entry by entry through zxqeFindString, which takes a language and an
 * id. The expected ids come from engineIds, so a message added to or removed from the engine needs
 * a change there as well.
 */
#include "zxqe_strings.h"

#include "win/utf.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The Windows language id of English (United States).
constexpr uint32_t kEnglish = 1033;

// The ids the engine loads: 100 to 297 without 288, and 1000 to 1030.
std::set<uint32_t> engineIds() {
    // This gives 197 ids from the first range, 198 less the one left out, and 31 from the second:
    // 228 in all.
    std::set<uint32_t> ids;
    for (uint32_t id = 100; id <= 297; ++id) {
        if (id != 288) {
            ids.insert(id);
        }
    }
    for (uint32_t id = 1000; id <= 1030; ++id) {
        ids.insert(id);
    }
    return ids;
}

} // namespace

TEST(StringTable, IsSortedByLanguageAndIdWithoutDuplicates) {
    size_t count = 0;
    const ZxqeString* table = zxqeStringTable(&count);
    ASSERT_NE(nullptr, table);
    ASSERT_GT(count, 0u);
    // Each entry is compared with the one before it, so the loop starts at 1. The strict
    // comparison also refuses an equal pair of language and id, and in a sorted table duplicates
    // could only be neighbours.
    for (size_t i = 1; i < count; ++i) {
        const ZxqeString& a = table[i - 1];
        const ZxqeString& b = table[i];
        EXPECT_TRUE(a.lcid < b.lcid || (a.lcid == b.lcid && a.id < b.id))
            << "entry " << i << ": " << a.lcid << "/" << a.id << " before " << b.lcid << "/"
            << b.id;
    }
}

// Every id the engine loads has a text, and the table holds no id outside that set (a mistyped
// id in the string file would otherwise leave a message missing without notice).
TEST(StringTable, HoldsExactlyTheEngineIdsInEnglish) {
    size_t count = 0;
    const ZxqeString* table = zxqeStringTable(&count);
    std::set<uint32_t> present;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(kEnglish, table[i].lcid) << "id " << table[i].id;
        ASSERT_NE(nullptr, table[i].text) << "id " << table[i].id;
        EXPECT_NE(u'\0', table[i].text[0]) << "id " << table[i].id << " has an empty text";
        // The set hides a repeated id; the order test above is the one that finds it.
        present.insert(table[i].id);
    }
    EXPECT_EQ(engineIds(), present);
    // An entry in the array does not prove that the lookup reaches it, so each id is also asked
    // for.
    for (uint32_t id : engineIds()) {
        const char16_t* text = zxqeFindString(kEnglish, id);
        ASSERT_NE(nullptr, text) << "id " << id;
        EXPECT_NE(u'\0', text[0]) << "id " << id;
    }
}

TEST(StringTable, KnownTextsAreExact) {
    struct Case {
        uint32_t id;
        const char* text;
    };
    // Spelling and spacing count, down to the two blanks before "Error" in 1018.
    const Case cases[] = {
        {102, "SUM"},
        {121, "Population Variance of %1"},
        {126, "This object or one with the name '%1' already exists in the collection."},
        {128, "Unable to move because the rowset is empty."},
        {130, "Runtime Location"},
        {193, "An error occured while writing to the file '%1'."},
        {213, "This operation is not valid for a closed rowset."},
        {255, "This rowset does not support moving to the previous or last row."},
        {297, "Data Source Credentials DBUSER/DBPASS is not set"},
        {1018, "Cannot get the object from the repository. Either you do not have view right on "
               "the specified object, or the object has been deleted from the repository.  Error "
               "details: %1"},
        {1021, "Failed to create COM object \"MetaDataService\". Please make sure Omnivars is "
               "properly installed."},
        {1028, "Batch lookup size for cache join"},
        {1030, "Logon to underlying database failed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, zx::toUtf8(zxqeFindString(kEnglish, c.id))) << "id " << c.id;
    }
}

TEST(StringTable, FindAnswersNullForAbsentIdsAndLanguages) {
    // 288 is the gap within the first range, while 99 and 1031 lie directly outside the ranges. Id
    // 128 exists in English, but asking for it in another language must not fall back to that
    // text.
    EXPECT_EQ(nullptr, zxqeFindString(kEnglish, 288));
    EXPECT_EQ(nullptr, zxqeFindString(kEnglish, 0));
    EXPECT_EQ(nullptr, zxqeFindString(kEnglish, 99));
    EXPECT_EQ(nullptr, zxqeFindString(kEnglish, 1031));
    EXPECT_EQ(nullptr, zxqeFindString(1031, 128));
    EXPECT_EQ(nullptr, zxqeFindString(0, 128));
    EXPECT_EQ(nullptr, zxqeFindString(0xFFFFFFFFu, 0xFFFFFFFFu));
}
