// Common helpers: LIKE patterns and the table-list filter, value buffers, global-memory copies,
// wide strings and the release of parallel parameter arrays.
#include "support_testing.h"

#include <chrono>

namespace {

using zxdbtest::AssertionLog;
using zxdbtest::heapText;
using zxdbtest::textOf;

// Fixes the wildcard arguments for the whole suite: underscore stands for one character, percent
// for a run of any length, backslash escapes. Case is ignored unless a test passes true.
bool like(const char16_t* text, const char16_t* pattern, bool caseSensitive = false) {
    return MatchLikePattern(text, pattern, caseSensitive, u'_', u'%', u'\\');
}

TEST(MatchLikePattern, WildcardsEscapesAndCase) {
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        bool caseSensitive;
        bool matches;
    };
    // The backslash is doubled by the C++ literal, so the pattern with an escaped percent holds
    // two characters. Two rows need real retrying: "%ab" on "abab" first fits at index 0 with text
    // left over, and must move on to index 2; "Ord%_s" on "Order Lines" fits only when percent
    // takes "er Lin" and underscore takes "e".
    const Case cases[] = {
        // the multi wildcard alone matches every text, the empty one included
        {u"", u"%", true, true},
        {u"anything", u"%", true, true},
        {u"", u"%%", true, true},
        // an empty pattern matches only an empty text
        {u"", u"", true, true},
        {u"a", u"", true, false},
        {u"", u"a", true, false},
        // a single wildcard matches exactly one character
        {u"abc", u"a_c", true, true},
        {u"ac", u"a_c", true, false},
        {u"abbc", u"a_c", true, false},
        {u"a", u"a_", true, false},
        // an escaped wildcard matches only itself
        {u"%", u"\\%", true, true},
        {u"a", u"\\%", true, false},
        {u"_", u"\\_", true, true},
        {u"x", u"\\_", true, false},
        {u"a\\b", u"a\\\\b", true, true},
        // an escape ending the pattern is ignored
        {u"ab", u"ab\\", true, true},
        {u"abc", u"ab\\", true, false},
        // case
        {u"ORDERS", u"orders", false, true},
        {u"orders", u"OrDeRs", false, true},
        {u"ORDERS", u"orders", true, false},
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", false, true},
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", true, false},
        // letters of the whole Basic Multilingual Plane: Greek, Cyrillic, Latin Extended
        {u"\u03c3\u03bf\u03c6\u03b9\u03b1", u"\u03a3\u039f\u03a6%", false, true},
        {u"\u041c\u043e\u0441\u043a\u0432\u0430", u"\u043c_\u0421\u041a\u0412\u0410", false, true},
        {u"\u0142\u00f3d\u017a", u"\u0141\u00d3D\u0179", false, true},
        {u"\u0142\u00f3d\u017a", u"\u0141\u00d3D\u0179", true, false},
        // the multi wildcard retries further on
        {u"aXbYbZc", u"a%b%c", true, true},
        {u"aab", u"%ab", true, true},
        {u"abab", u"%ab", true, true},
        {u"abac", u"%ab", true, false},
        {u"b", u"a%", true, false},
        {u"Order Lines", u"Ord%_s", false, true},
        {u"Orders", u"%r_e%", false, true},
    };
    for (const Case& c : cases) {
        // The row index comes from pointer subtraction, which works because c is a reference into
        // the array; a copy of the row would make the result meaningless.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(c.matches, like(c.text, c.pattern, c.caseSensitive));
    }
    // A null text or pattern counts as empty, so null against null matches just as two empty
    // strings do.
    EXPECT_TRUE(like(nullptr, nullptr));
    EXPECT_TRUE(like(nullptr, u"%"));
}

TEST(MatchLikePattern, ManyWildcardsOverALongTextStayFast) {
    // The text holds no b, so the first pattern can fail only after its wildcards have been tried.
    // A matcher that goes back to every earlier wildcard would try a combinatorial number of
    // positions, while one that goes back only to the latest needs roughly text length times
    // pattern length.
    const std::u16string text(20000, u'a');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(like(text.c_str(), u"%a%a%a%a%a%a%a%a%a%a%b"));
    EXPECT_TRUE(like(text.c_str(), u"%a%a%a%a%a%a%a%a%a%a"));
    // One limit covers both calls. The steady clock keeps a change of the system time from
    // altering the result.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(MatchTableListOptions, TypesNamesAndOwners) {
    // Without options no filter applies, yet a table without a name is still refused.
    EXPECT_TRUE(MatchTableListOptions(nullptr, QETableType_View, u"V", nullptr));
    EXPECT_FALSE(MatchTableListOptions(nullptr, QETableType_View, nullptr, nullptr));

    DbTableListOptions options;
    // Only the view flag is cleared, and the base table still passes, which shows that each type
    // is judged by its own flag.
    options.includeViews = 0;
    EXPECT_TRUE(MatchTableListOptions(&options, QETableType_BaseTable, u"T", nullptr));
    EXPECT_FALSE(MatchTableListOptions(&options, QETableType_View, u"V", nullptr));
    {
        // A type the filter does not handle is refused and also reported, once per call. The log
        // lives in its own block so that it covers these two calls alone.
        AssertionLog log;
        EXPECT_FALSE(MatchTableListOptions(&options, QETableType_RowsetTable, u"R", nullptr));
        EXPECT_FALSE(MatchTableListOptions(&options, 0, u"R", nullptr));
        EXPECT_EQ(2u, log.reports().size());
    }

    // The two holders own the pattern text; options merely borrows the raw pointers.
    const zxdbtest::HeapText tablePattern(heapText(u"ord%"));
    const zxdbtest::HeapText ownerPattern(heapText(u"db_"));
    options.matchTableName = tablePattern.get();
    // The lower-case pattern accepts "Orders", so names are compared without regard to case.
    EXPECT_TRUE(MatchTableListOptions(&options, QETableType_BaseTable, u"Orders", nullptr));
    EXPECT_FALSE(MatchTableListOptions(&options, QETableType_BaseTable, u"Customers", nullptr));
    options.matchOwnerName = ownerPattern.get();
    // Both patterns must now match: "db_" takes "DBO" with the underscore standing for O, while
    // "sales" fails although the table name still fits.
    EXPECT_TRUE(MatchTableListOptions(&options, QETableType_BaseTable, u"Orders", u"DBO"));
    EXPECT_FALSE(MatchTableListOptions(&options, QETableType_BaseTable, u"Orders", u"sales"));
    // A table without an owner passes the owner pattern.
    EXPECT_TRUE(MatchTableListOptions(&options, QETableType_BaseTable, u"Orders", nullptr));
    // The holders are destroyed before options, which was declared first, so the borrowed pointers
    // are taken out while the text still exists.
    options.matchTableName = nullptr;
    options.matchOwnerName = nullptr;
}

TEST(ValueBuffers, SizesByType) {
    struct Case {
        uint32_t type;
        uint32_t size;
    };
    // Handles, pointers and interface pointers are expected to take 8 bytes, which ties this table
    // to a 64-bit build. Date, time and datetime share one 12-byte size.
    for (const Case& c : {Case{QEInt8sValue, 1}, Case{QEInt8uValue, 1}, Case{QEInt16sValue, 2},
                          Case{QEBooleanValue, 2}, Case{QEInt32uValue, 4}, Case{QENumberValue, 8},
                          Case{QECurrencyValue, 8}, Case{QEDateValue, 12}, Case{QETimeValue, 12},
                          Case{QEDatetimeValue, 12}, Case{QEDecimalValue, 16},
                          Case{QEInt64sValue, 8}, Case{QEInt64uValue, 8}, Case{QEBlobValue, 8},
                          Case{QEPointerValue, 8}, Case{QEInterfacePtrValue, 8}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.size, DbValueTypeSize(c.type));
    }
    // Text has no fixed size, so both text types get 0 and a report, just like the numbers 12 and
    // 255. Opening the log after the first loop keeps the count of 4 to these types.
    AssertionLog log;
    for (uint32_t type : {uint32_t{QEStringValue}, uint32_t{QEMemoValue}, 12u, 255u})
        EXPECT_EQ(0u, DbValueTypeSize(type));
    EXPECT_EQ(4u, log.reports().size());
}

TEST(ValueBuffers, CopiesByType) {
    const DbDateTime date{2451544, 3600, 5};
    void* copy = CopyDbValueBuffer(&date, QEDatetimeValue);
    EXPECT_EQ(0, std::memcmp(&date, copy, sizeof(date)));
    FreeDbValueBuffer(copy, QEDatetimeValue);

    // Text is passed as the string itself, whereas the pointer, interface and blob types below are
    // passed as the address of the variable that holds them.
    copy = CopyDbValueBuffer(u"text", QEMemoValue);
    EXPECT_EQ(u"text", textOf(static_cast<DbChar*>(copy)));
    FreeDbValueBuffer(copy, QEMemoValue);

    int target = 0;
    int* pointer = &target;
    copy = CopyDbValueBuffer(&pointer, QEPointerValue);
    EXPECT_EQ(pointer, zxdbtest::bufferContent<int*>(copy));
    {
        // A pointer buffer is not expected to be freed: reported, the block freed all the same.
        AssertionLog log;
        FreeDbValueBuffer(copy, QEPointerValue);
        EXPECT_EQ(1u, log.reports().size());
    }

    // A null source quietly gives null. The call stands before the log opens and is not part of
    // the two reports counted below.
    EXPECT_EQ(nullptr, CopyDbValueBuffer(nullptr, QEInt32sValue));
    AssertionLog log;
    // An unknown type yields no copy, since its size cannot be determined.
    EXPECT_EQ(nullptr, CopyDbValueBuffer(&target, 255));
    int32_t kept = 0;
    FreeDbValueBuffer(&kept, 12); // reported and kept: freeing the stack would be caught
    EXPECT_EQ(2u, log.reports().size());
}

// The count is followed through each step: 1 at the start, 2 with the copied buffer, 3 once
// stored, 2 after the buffer is freed and 1 after the final release.
TEST(ValueBuffers, InterfaceBuffersHoldOneReference) {
    zxdbtest::CountedUnknown unknown;
    IUnknown* held = &unknown;
    void* copy = CopyDbValueBuffer(&held, QEInterfacePtrValue);
    EXPECT_EQ(2u, unknown.references);
    IUnknown* stored = nullptr;
    // Storing hands out a reference of its own, so the stored pointer outlives the buffer and has
    // to be released separately.
    StoreDbValueBuffer(copy, &stored, sizeof(stored), QEInterfacePtrValue);
    EXPECT_EQ(held, stored);
    EXPECT_EQ(3u, unknown.references);
    FreeDbValueBuffer(copy, QEInterfacePtrValue);
    stored->Release();
    EXPECT_EQ(1u, unknown.references);
}

TEST(ValueBuffers, StoringTextIsBoundedAndOtherTypesNeedTheirWholeSize) {
    DbChar text[4] = {u'x', u'x', u'x', u'x'};
    // The size is given in bytes: 8 bytes hold four characters, so "Zurich" is cut to three plus
    // the terminator.
    StoreDbValueBuffer(u"Zurich", text, sizeof(text), QEStringValue);
    EXPECT_EQ(u"Zur", textOf(text));

    const double number = 2.5;
    double stored = 0;
    StoreDbValueBuffer(&number, &stored, sizeof(stored), QENumberValue);
    EXPECT_EQ(2.5, stored);

    AssertionLog log;
    unsigned char small[4] = {7, 7, 7, 7};
    // A number cannot be cut like text. With 4 bytes for an 8-byte value nothing is written, and
    // the first byte keeps its 7.
    StoreDbValueBuffer(&number, small, sizeof(small), QENumberValue);
    EXPECT_EQ(7, small[0]);
    StoreDbValueBuffer(nullptr, small, sizeof(small), QEInt32sValue);
    StoreDbValueBuffer(&number, nullptr, 8, QENumberValue);
    EXPECT_EQ(3u, log.reports().size());
}

// A moveable block is known by a handle, not an address, so it must be locked before the bytes can
// be written. The unlock brings the lock count back to zero, which later checks rely on. The
// caller frees the block.
HGLOBAL globalBlock(const char* bytes, SIZE_T size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

TEST(CopyGlobalMemory, CopiesIntoAMoveableBlockOfItsOwn) {
    HGLOBAL original = globalBlock("blob!", 5);
    HGLOBAL copy = CopyGlobalMemory(original);
    // Fatal on failure, because the lines below lock the copy and write through it.
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(original, copy);
    EXPECT_EQ(SIZE_T{5}, GlobalSize(copy));
    char* bytes = static_cast<char*>(GlobalLock(copy));
    EXPECT_EQ(0, std::memcmp(bytes, "blob!", 5));
    EXPECT_EQ(1u, GlobalFlags(copy) & GMEM_LOCKCOUNT); // moveable: locks are counted
    // Changing the copy and then finding "blob!" in the original proves that the two do not share
    // memory.
    bytes[0] = 'X';
    GlobalUnlock(copy);
    EXPECT_EQ(0u, GlobalFlags(original) & GMEM_LOCKCOUNT); // unlocked again
    GlobalFree(copy);
    EXPECT_EQ(0, std::memcmp(GlobalLock(original), "blob!", 5));
    GlobalUnlock(original);

    // Copying a blob buffer and freeing the copy leaves the first block intact.
    void* buffer = CopyDbValueBuffer(&original, QEBlobValue);
    // The variable copy can be reused because its earlier block was freed above. Now three blocks
    // exist: the original, the one inside buffer and the one stored here, each to be freed once.
    StoreDbValueBuffer(&original, &copy, sizeof(copy), QEBlobValue);
    FreeDbValueBuffer(buffer, QEBlobValue);
    EXPECT_EQ(SIZE_T{5}, GlobalSize(original));
    EXPECT_EQ(SIZE_T{5}, GlobalSize(copy));
    GlobalFree(copy);
    GlobalFree(original);
}

// A null handle, a block of no bytes and a handle already freed all give null instead of an empty
// copy.
TEST(CopyGlobalMemory, NothingToCopyGivesNull) {
    EXPECT_EQ(nullptr, CopyGlobalMemory(nullptr));
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    EXPECT_EQ(nullptr, CopyGlobalMemory(empty));
    GlobalFree(empty);
    HGLOBAL freed = globalBlock("x", 1);
    GlobalFree(freed);
    EXPECT_EQ(nullptr, CopyGlobalMemory(freed));
}

TEST(WideStrings, DuplicateCopyBoundedCompareStartSplit) {
    EXPECT_EQ(nullptr, DuplicateWideString(nullptr));
    // An empty string is duplicated into an allocated one, distinct from the null that a null
    // source gives.
    const zxdbtest::HeapText empty(DuplicateWideString(u""));
    EXPECT_EQ(u"", textOf(empty.get()));

    DbChar buffer[3] = {u'x', u'x', u'x'};
    // Here the size counts characters, terminator included: 0 leaves the buffer untouched, 1
    // leaves room for the terminator alone, and 3 keeps "ab". Cutting the text still returns 0.
    CopyStringBounded(buffer, 0, u"abc");
    EXPECT_EQ(u'x', buffer[0]);
    CopyStringBounded(buffer, 1, u"abc");
    EXPECT_EQ(u"", textOf(buffer));
    EXPECT_EQ(0, CopyStringBounded(buffer, 3, u"abc"));
    EXPECT_EQ(u"ab", textOf(buffer));
    // A null source empties the buffer, so no earlier text stays behind.
    CopyStringBounded(buffer, 3, nullptr);
    EXPECT_EQ(u"", textOf(buffer));

    EXPECT_EQ(0, CompareNoCaseCollate(u"Orders", u"ORDERS"));
    // By raw character codes "alpha" would come after "BETA", as 97 is greater than 66; folding
    // the case first gives the expected order. Results are exactly -1, 0 or 1, and null sorts
    // before text.
    EXPECT_EQ(-1, CompareNoCaseCollate(u"alpha", u"BETA"));
    EXPECT_EQ(1, CompareNoCaseCollate(u"beta", u"ALPHA"));
    EXPECT_EQ(-1, CompareNoCaseCollate(nullptr, u"a"));
    EXPECT_EQ(0, CompareNoCaseCollate(u"\u041c\u043e\u0441\u043a\u0432\u0430",
                                      u"\u041c\u041e\u0421\u041a\u0412\u0410"));
    EXPECT_EQ(0, CompareNoCaseCollate(u"\u0394\u03ad\u03bb\u03c4\u03b1",
                                      u"\u03b4\u0388\u039b\u03a4\u0391"));
    EXPECT_TRUE(StartsWith(u"\u0110\u00e0 N\u1eb5ng", u"\u0111\u00c0 n\u1eb4", false));

    EXPECT_TRUE(StartsWith(u"zxdb_sqlite", u"ZXDB_", false));
    EXPECT_FALSE(StartsWith(u"zxdb_sqlite", u"ZXDB_", true));
    // A text shorter than the prefix can never start with it.
    EXPECT_FALSE(StartsWith(u"zx", u"zxdb", false));
    EXPECT_TRUE(StartsWith(u"zx", u"", true));

    struct Case {
        bool first;
        bool found;
        const char16_t* left;
        const char16_t* right;
    };
    // The flag picks the first or the last separator, and the separator itself goes into neither
    // part. Both parts are allocated and belong to the caller.
    for (const Case& c : {Case{true, true, u"a", u"b.c"}, Case{false, true, u"a.b", u"c"}}) {
        DbChar* left = nullptr;
        DbChar* right = nullptr;
        EXPECT_EQ(c.found, SplitAtChar(u"a.b.c", u'.', &left, &right, c.first));
        EXPECT_EQ(c.left, textOf(left));
        EXPECT_EQ(c.right, textOf(right));
        std::free(left);
        std::free(right);
    }
    DbChar* left = nullptr;
    DbChar* right = nullptr;
    // Without a separator the result is false, yet both parts are still allocated: the whole text
    // on the left and an empty string, not null, on the right. Both must be freed here too.
    EXPECT_FALSE(SplitAtChar(u"abc", u'.', &left, &right, true));
    EXPECT_EQ(u"abc", textOf(left));
    ASSERT_NE(nullptr, right);
    EXPECT_EQ(u"", textOf(right));
    std::free(left);
    std::free(right);
}

TEST(TempDirectory, EndsWithTheSeparator) {
    const zxdbtest::HeapText name(GetTempDirectoryName());
    ASSERT_NE(nullptr, name.get());
    const std::u16string text = textOf(name.get());
    // Calling back on an empty string is undefined, so the test stops here if the name is empty.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(u'/', text.back());
}

TEST(ParameterAndValueArrays, EachArrayIsReleasedOnItsOwn) {
    // The arrays are filled at different positions, a parameter at 0 and a value at 1, so the
    // release has to cope with null entries in either one.
    DbParameter** parameters = static_cast<DbParameter**>(std::calloc(2, sizeof(DbParameter*)));
    parameters[0] = static_cast<DbParameter*>(std::malloc(sizeof(DbParameter)));
    InitDbParameter(parameters[0])->parameterName = heapText(u"p");
    DbValue** values = static_cast<DbValue**>(std::calloc(2, sizeof(DbValue*)));
    values[1] = zxdbtest::newTextValue(u"v");
    // The arrays are passed by address so that the caller's pointers can be set to null after the
    // release.
    FreeDbParameterAndValueArrays(2, &parameters, &values);
    EXPECT_EQ(nullptr, parameters);
    EXPECT_EQ(nullptr, values);

    // Only one of the two arrays.
    parameters = static_cast<DbParameter**>(std::calloc(1, sizeof(DbParameter*)));
    // The pointer values is still null from the previous call, which makes this the case of a
    // single array.
    FreeDbParameterAndValueArrays(1, &parameters, &values);
    EXPECT_EQ(nullptr, parameters);
    FreeDbParameterAndValueArrays(0, nullptr, nullptr);
}

} // namespace
