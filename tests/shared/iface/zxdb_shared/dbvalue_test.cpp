// Driver values: building, copying, clearing and printing.
#include "support_testing.h"

namespace {

using zxdbtest::AssertionLog;
using zxdbtest::bufferContent;
using zxdbtest::heapText;
using zxdbtest::newScalar;
using zxdbtest::textOf;

// A value in the test's memory, cleared at the end of the scope.
struct Value {
    // The value is initialised before anything else so that the destructor's ClearDbValue meets a
    // defined kind and null content, even when a failed ASSERT leaves the test early.
    Value() { InitDbValue(&value, QEUnknownValue); }
    ~Value() { ClearDbValue(&value); }
    // Copying is disabled because a memberwise copy would share content, and both destructors
    // would then release it.
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    DbValue value;
};

// DbValueToString hands over a heap text. HeapText keeps it alive until textOf has copied it into
// the returned string, then releases it, so callers own nothing extra.
std::u16string printed(const DbValue* value) {
    const zxdbtest::HeapText text(DbValueToString(value));
    return textOf(text.get());
}

TEST(DbValue, BuffersMakeScalarsAndNullBuffersNothing) {
    Value value;
    // A null buffer gives kind None even with the copy flag set, yet the requested value type is
    // still recorded.
    InitDbValueWithBuffer(&value.value, QEInt32sValue, nullptr, true);
    EXPECT_EQ(uint32_t{DbValueKind_None}, value.value.kind);
    EXPECT_EQ(uint32_t{QEInt32sValue}, value.value.valueType);

    const int32_t number = 42;
    // The last argument true asks for a copy, so the stack variable is never taken over. The
    // checks below prove it: a different address, the same 42.
    SetDbValueBuffer(&value.value, QEInt32sValue, const_cast<int32_t*>(&number), true);
    EXPECT_EQ(uint32_t{DbValueKind_Scalar}, value.value.kind);
    EXPECT_NE(&number, value.value.content);
    EXPECT_EQ(42, bufferContent<int32_t>(value.value.content));
    // Taking a buffer over frees the one held before.
    SetDbValueBuffer(&value.value, QEStringValue, heapText(u"text"), false);
    EXPECT_EQ(u"text", textOf(static_cast<const DbChar*>(value.value.content)));
}

TEST(DbValue, ClearingKeepsTheValueType) {
    Value value;
    // With false the value takes over the heap buffer itself, so the clear below is what releases
    // it.
    SetDbValueBuffer(&value.value, QEInt32sValue, zxdbtest::heapBuffer<int32_t>(7), false);
    ClearDbValue(&value.value);
    EXPECT_EQ(uint32_t{DbValueKind_None}, value.value.kind);
    EXPECT_EQ(nullptr, value.value.content);
    EXPECT_EQ(uint32_t{QEInt32sValue}, value.value.valueType);
}

TEST(DbValue, ListCopiesAreIndependent) {
    // The list and its array come from the C heap because source takes them over below and
    // releases them when it is cleared.
    auto* list = static_cast<DbValueList*>(std::malloc(sizeof(DbValueList)));
    list->size = sizeof(DbValueList);
    list->count = 4;
    // calloc matters here: the loop fills only entries 0 to 2 with 10, 11 and 12, and the fourth
    // must be a real null pointer.
    list->values = static_cast<DbValue**>(std::calloc(4, sizeof(DbValue*)));
    for (int32_t i = 0; i < 3; ++i)
        list->values[i] = newScalar<int32_t>(QEInt32sValue, 10 + i);
    // values[3] stays null: an empty value in the copy
    Value source;
    source.value.kind = DbValueKind_List;
    source.value.valueType = QEInt32sValue;
    source.value.content = list;

    Value copy;
    // ASSERT rather than EXPECT, since the lines that follow dereference the copied content.
    ASSERT_EQ(DbErr_NoError, CopyDbValue(&copy.value, &source.value));
    ASSERT_EQ(uint32_t{DbValueKind_List}, copy.value.kind);
    auto* copied = static_cast<DbValueList*>(copy.value.content);
    ASSERT_EQ(4u, copied->count);
    // Releasing the copy first makes sharing visible: if the copy had borrowed the source's
    // buffers, the loop below would read freed memory.
    ClearDbValue(&copy.value);
    // The source's buffers survive the copy's release.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(10 + i, bufferContent<int32_t>(list->values[i]->content));
    ASSERT_EQ(DbErr_NoError, CopyDbValue(&copy.value, &source.value));
    // The pointer has to be fetched again, because the first copied list was released by the clear
    // above.
    copied = static_cast<DbValueList*>(copy.value.content);
    ASSERT_NE(nullptr, copied->values[3]);
    EXPECT_EQ(uint32_t{DbValueKind_None}, copied->values[3]->kind);
    EXPECT_NE(list->values[0]->content, copied->values[0]->content);
}

TEST(DbValue, RangesCopyBothEndsAndFlags) {
    Value start;
    SetDbValueBuffer(&start.value, QEInt32sValue, zxdbtest::heapBuffer<int32_t>(1), false);
    auto* range = static_cast<DbRangeValue*>(std::malloc(sizeof(DbRangeValue)));
    // The start is exclusive (0) and the end inclusive (1), so swapped or defaulted flags would
    // show up in the copy. The variable start still clears its own value at scope end, so the
    // range must hold a separate copy of it.
    ASSERT_EQ(DbErr_NoError,
              ConstructDbRangeValue(range, QEInt32sValue, &start.value, 0, nullptr, 1));
    // A range without an end has an empty end of the range's value type.
    EXPECT_EQ(uint32_t{DbValueKind_None}, range->end->kind);
    EXPECT_EQ(uint32_t{QEInt32sValue}, range->end->valueType);
    Value source;
    source.value.kind = DbValueKind_Range;
    source.value.valueType = QEInt32sValue;
    source.value.content = range;

    Value copy;
    ASSERT_EQ(DbErr_NoError, CopyDbValue(&copy.value, &source.value));
    const auto* copied = static_cast<const DbRangeValue*>(copy.value.content);
    EXPECT_EQ(0, copied->startInclusive);
    EXPECT_EQ(1, copied->endInclusive);
    EXPECT_EQ(1, bufferContent<int32_t>(copied->start->content));
    EXPECT_NE(range->start->content, copied->start->content);
    EXPECT_EQ(uint32_t{QEInt32sValue}, copied->end->valueType);
    // A range is not a scalar, so it prints as the empty text.
    EXPECT_EQ(u"", printed(&copy.value));

    DbRangeValue fresh;
    InitDbRangeValue(&fresh);
    EXPECT_EQ(1, fresh.startInclusive);
    EXPECT_EQ(nullptr, fresh.start);
}

TEST(DbValue, RangeEndsThatAreListsOrRangesAreReported) {
    AssertionLog log;
    Value list;
    // Only the kind is changed; content stays null, so clearing this value at scope end has no
    // list to release.
    list.value.kind = DbValueKind_List;
    DbRangeValue range;
    ConstructDbRangeValue(&range, QEInt32sValue, &list.value, 1, nullptr, 1);
    // The range record is on the stack, so false is passed to release what it holds without
    // freeing the record itself.
    DestroyDbRangeValue(&range, false);
    // One report, for the list given as start; the null end adds none.
    EXPECT_EQ(1u, log.reports().size());
}

TEST(DbValue, DescriptionsCopyTheirRecords) {
    DbFieldInfo field;
    InitDbFieldInfo(&field);
    field.fieldName = heapText(u"Amount");
    field.valueType = QECurrencyValue;
    Value value;
    ASSERT_EQ(DbErr_NoError, SetDbValueFieldInfo(&value.value, &field));
    EXPECT_EQ(uint32_t{DbValueKind_FieldInfo}, value.value.kind);
    EXPECT_EQ(uint32_t{QECurrencyValue}, value.value.valueType);
    EXPECT_NE(field.fieldName, static_cast<DbFieldInfo*>(value.value.content)->fieldName);
    // Only the strings are released, as the record itself is a local variable.
    FreeDbFieldInfoStrings(&field);

    DbParameter parameter;
    InitDbParameter(&parameter);
    parameter.valueType = QEDateValue;
    parameter.parameterName = heapText(u"@day");
    Value copy;
    SetDbValueParameter(&value.value, &parameter);
    // The parameter is freed before the value is copied, so the "@day" read below can only come
    // from the value's own copy of the record.
    FreeDbParameter(&parameter);
    ASSERT_EQ(DbErr_NoError, CopyDbValue(&copy.value, &value.value));
    EXPECT_EQ(uint32_t{DbValueKind_Parameter}, copy.value.kind);
    EXPECT_EQ(u"@day", textOf(static_cast<DbParameter*>(copy.value.content)->parameterName));

    // A null record leaves the kind with no content; clearing and copying it are harmless.
    SetDbValueFieldInfo(&value.value, nullptr);
    EXPECT_EQ(uint32_t{DbValueKind_FieldInfo}, value.value.kind);
    EXPECT_EQ(nullptr, value.value.content);
    ASSERT_EQ(DbErr_NoError, CopyDbValue(&copy.value, &value.value));
    EXPECT_EQ(uint32_t{DbValueKind_FieldInfo}, copy.value.kind);
    ClearDbValue(&value.value);

    InitDbValueFromFieldInfo(&value.value, nullptr);
    EXPECT_EQ(uint32_t{QEUnknownValue}, value.value.valueType);
}

TEST(DbValue, UnknownKindsAreReportedAndCopyNothing) {
    AssertionLog log;
    // A plain DbValue is used instead of the wrapper so that no destructor clears a value with an
    // unknown kind. It owns no content, so nothing leaks.
    DbValue broken;
    InitDbValue(&broken, QEInt32sValue);
    broken.kind = 6;
    Value copy;
    EXPECT_EQ(DbErr_Unexpected, CopyDbValue(&copy.value, &broken));
    EXPECT_EQ(uint32_t{DbValueKind_None}, copy.value.kind);
    EXPECT_EQ(nullptr, copy.value.content);
    EXPECT_EQ(1u, log.reports().size());
    // A null source counts as success, unlike the unknown kind above.
    EXPECT_EQ(DbErr_NoError, CopyDbValue(&copy.value, nullptr));
}

TEST(DbValue, BlobAndInterfaceScalarsCopyWhatTheyHold) {
    HGLOBAL blob = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(blob), "abc", 3);
    GlobalUnlock(blob);
    Value source;
    // The content points to a heap cell holding the handle, not to the three bytes, so a correct
    // copy needs both a new cell and a new global block.
    SetDbValueBuffer(&source.value, QEBlobValue, zxdbtest::heapBuffer(blob), false);
    Value copy;
    ASSERT_EQ(DbErr_NoError, CopyDbValue(&copy.value, &source.value));
    // The handle is read out before the clear, which frees the cell it is stored in.
    const HGLOBAL copied = bufferContent<HGLOBAL>(copy.value.content);
    EXPECT_NE(blob, copied);
    ClearDbValue(&copy.value);
    // GlobalFlags returns GMEM_INVALID_HANDLE for a freed block, which shows that clearing
    // released the global memory as well as the cell.
    EXPECT_EQ(UINT{GMEM_INVALID_HANDLE}, GlobalFlags(copied));
    EXPECT_EQ(0, std::memcmp(GlobalLock(blob), "abc", 3));
    GlobalUnlock(blob);
    ClearDbValue(&source.value);
    EXPECT_EQ(UINT{GMEM_INVALID_HANDLE}, GlobalFlags(blob));

    zxdbtest::CountedUnknown unknown;
    SetDbValueBuffer(&source.value, QEInterfacePtrValue,
                     zxdbtest::heapBuffer(static_cast<IUnknown*>(&unknown)), false);
    ASSERT_EQ(DbErr_NoError, CopyDbValue(&copy.value, &source.value));
    // The source holds one reference and the copy adds a second; the two clears below then bring
    // the count to 0.
    EXPECT_EQ(2u, unknown.references);
    ClearDbValue(&copy.value);
    ClearDbValue(&source.value);
    EXPECT_EQ(0u, unknown.references);
}

TEST(DbValue, PrintsTextAndEmptyTextForNonScalars) {
    Value value;
    EXPECT_EQ(u"", printed(&value.value));
    EXPECT_EQ(u"", printed(nullptr));
    SetDbValueBuffer(&value.value, QEStringValue, heapText(u"Zurich"), false);
    EXPECT_EQ(u"Zurich", printed(&value.value));
}

TEST(DbValue, PrintsNumbersThroughTheConverter) {
    Value value;
    SetDbValueBuffer(&value.value, QEInt32sValue, zxdbtest::heapBuffer<int32_t>(42), false);
    EXPECT_EQ(u"42", printed(&value.value));
    SetDbValueBuffer(&value.value, QENumberValue, zxdbtest::heapBuffer<double>(-2.5), false);
    EXPECT_EQ(u"-2.5", printed(&value.value));
    // The time is 46800 + 300 + 9 = 47109 seconds after midnight, printed as 1:05:09 PM. Day
    // 2451544 stands for 1 January 2000, one less than the usual Julian day number for that date.
    SetDbValueBuffer(&value.value, QEDatetimeValue,
                     zxdbtest::heapBuffer(DbDateTime{2451544, 13 * 3600 + 5 * 60 + 9, 0}), false);
    EXPECT_EQ(u"1/1/2000 1:05:09 PM", printed(&value.value));
    // A value that does not convert prints as the empty text.
    SetDbValueBuffer(&value.value, QENumberValue, zxdbtest::heapBuffer<double>(1e80), false);
    EXPECT_EQ(u"", printed(&value.value));
}

TEST(DbValue, ValueListsReleaseTheirEntries) {
    // Entry 0 stays null from calloc, so the release has to cope with a missing entry as well as a
    // filled one.
    DbValueList list{sizeof(DbValueList), 2,
                     static_cast<DbValue**>(std::calloc(2, sizeof(DbValue*)))};
    list.values[1] = zxdbtest::newTextValue(u"b");
    // The array and its entries are released but the list record is not, as it is on the stack;
    // its count and pointer are reset and can still be read.
    FreeDbValueList(&list);
    EXPECT_EQ(0u, list.count);
    EXPECT_EQ(nullptr, list.values);
}

} // namespace
