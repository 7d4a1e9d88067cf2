// Copies of driver records made with older, shorter sizes: a copy reads a field only when the
// source's size covers all of its bytes (each source lives in a heap block of exactly that
// size, so reading further is a heap overflow), and carries the current size with the
// defaults elsewhere.
#include "support_testing.h"

#include <functional>
#include <initializer_list>

namespace {

using zxdbtest::exactSize;
using zxdbtest::heapText;
using zxdbtest::textOf;

// One field of a record: the smallest source size that carries it over, and the check of the
// copy against the full source record when it is carried over or not.
template <class Record>
struct FieldRule {
    const char* name;
    // The value is the offset just past the field's last byte. A value of 0 means the field lies
    // within the shortest size tested, so it is expected in each copy.
    uint32_t from;
    // Receives the full record as well as the copy, so a check can compare contents and also prove
    // that the two do not share a pointer.
    std::function<void(const Record& copy, const Record& full, bool carried)> check;
};

// Runs one copy per source size: it cuts the full record down to that size, copies it, checks the
// size written in the copy, applies each rule and releases the copy. The full record stays with
// the caller and is reused for the next size. A copySize of 0 means that the copy is expected to
// keep the source's size instead of taking the current one.
template <class Record, class Copy, class Release>
void checkSizes(const Record& full, std::initializer_list<uint32_t> sizes,
                const std::vector<FieldRule<Record>>& rules, Copy copyRecord, Release release,
                uint32_t copySize = sizeof(Record)) {
    for (uint32_t size : sizes) {
        SCOPED_TRACE(testing::Message() << "source size " << size);
        auto source = exactSize(full, size);
        Record copy;
        copyRecord(&copy, source.get());
        EXPECT_EQ(copySize == 0 ? size : copySize, copy.size);
        for (const FieldRule<Record>& rule : rules) {
            SCOPED_TRACE(rule.name);
            // A field counts as carried over only when it is covered completely. With a rule from
            // 80, a source of 79 bytes gives false and the default is expected, while 80 gives
            // true.
            rule.check(copy, full, size >= rule.from);
        }
        release(&copy);
    }
}

// Field checks shared by the records: a number or flag, a string.
template <class Record, class T>
FieldRule<Record> word(const char* name, uint32_t from, T Record::*field, T defaultValue) {
    // The lambda captures by value because the rule is used long after this function has returned.
    // The full record should hold something other than the default, or the check could not tell a
    // copied field from a skipped one. For a pointer field this comparison demands the same
    // pointer, not a duplicate.
    return {name, from, [=](const Record& copy, const Record& full, bool carried) {
                EXPECT_EQ(carried ? full.*field : defaultValue, copy.*field);
            }};
}

// Expects an equal text at a different address when carried over, and null otherwise. The full
// record must hold a non-null string in the field, since two null pointers would fail the address
// check.
template <class Record>
FieldRule<Record> text(const char* name, uint32_t from, DbChar* Record::*field) {
    return {name, from, [=](const Record& copy, const Record& full, bool carried) {
                if (carried) {
                    EXPECT_EQ(textOf(full.*field), textOf(copy.*field));
                    EXPECT_NE(full.*field, copy.*field);
                } else {
                    EXPECT_EQ(nullptr, copy.*field);
                }
            }};
}

TEST(RecordSizes, FieldInfoOf72_80_84AndMoreBytes) {
    zxdbtest::Scoped<DbFieldInfo, FreeDbFieldInfoStrings> original;
    InitDbFieldInfo(original.get());
    DbTableInfo table{};
    // The table is a local that the field record only refers to. Copies are expected to hold this
    // same pointer, and neither they nor the original may free it on release.
    original->table = &table;
    original->fieldKind = QEFieldKind_Expression;
    original->fieldName = heapText(u"Amount");
    original->expressionText = heapText(u"Price * Quantity");
    original->summaryOperation = QESummaryOp_Sum;
    original->description = heapText(u"the amount");
    original->valueType = QENumberValue;
    original->fieldSize = 8;
    original->attributes = 2;
    original->precision = 15;
    original->fieldId = heapText(u"F1");
    original->fieldLineage = 77;

    using R = DbFieldInfo;
    // The two late fields end at 80 and 84. A source of 79 bytes therefore loses both, because it
    // covers only seven of the eight bytes of the fieldId pointer, and one of 83 bytes keeps
    // fieldId but still loses fieldLineage.
    const std::vector<FieldRule<R>> rules = {
        word<R, DbTableInfo*>("table", 0, &R::table, nullptr),
        word<R, uint32_t>("fieldKind", 0, &R::fieldKind, DbFieldKind_Database),
        text<R>("fieldName", 0, &R::fieldName),
        text<R>("expressionText", 0, &R::expressionText),
        word<R, uint32_t>("summaryOperation", 0, &R::summaryOperation, 0),
        text<R>("description", 0, &R::description),
        word<R, uint32_t>("valueType", 0, &R::valueType, QEUnknownValue),
        word<R, uint32_t>("fieldSize", 0, &R::fieldSize, 0),
        word<R, uint32_t>("attributes", 0, &R::attributes, 0),
        word<R, uint32_t>("precision", 0, &R::precision, 0),
        text<R>("fieldId", 80, &R::fieldId),
        word<R, uint32_t>("fieldLineage", 84, &R::fieldLineage, 0)};
    checkSizes(original.record, {72, 76, 79, 80, 83, 84, 88}, rules, CopyDbFieldInfo,
               FreeDbFieldInfoStrings);
}

// Seven two-byte fields follow the first 64 bytes, so the limits rise in steps of two from 66 to
// 78. The odd sizes 65, 67 and 77 cut a field in half: at 65 only one byte of allowDiscreteValues
// is present, and the copy must use the default rather than read the other.
TEST(RecordSizes, ParameterOf64To78Bytes) {
    zxdbtest::Scoped<DbParameter, FreeDbParameter> original;
    InitDbParameter(original.get());
    original->parameterName = heapText(u"@from");
    original->description = heapText(u"first day");
    original->direction = QEInputParameter;
    original->valueType = QEDateValue;
    original->fieldSize = 12;
    original->attributes = 3;
    original->precision = 4;
    original->isNullable = 1;
    original->allowsMultipleValues = 1;
    original->allowsRanges = 1;
    // The default value is a separate heap record, so the copy needs one of its own with the same
    // content, 42. Sharing it would free it twice, once with the copy and once with the original.
    original->defaultValue = zxdbtest::newScalar<int32_t>(QEInt32sValue, 42);
    original->allowDiscreteValues = 1;
    original->isPartOfGroup = 1;
    original->groupNumber = 7;
    original->isMutuallyExclusiveGroup = 1;
    original->isRadioButton = 1;
    original->isCheckBox = 1;
    original->allowCustomValues = 0; // 0 is carried over only from a size of 78

    using R = DbParameter;
    const std::vector<FieldRule<R>> rules = {
        text<R>("parameterName", 0, &R::parameterName),
        text<R>("description", 0, &R::description),
        word<R, uint32_t>("direction", 0, &R::direction, 0),
        word<R, uint32_t>("valueType", 0, &R::valueType, QEUnknownValue),
        word<R, uint32_t>("fieldSize", 0, &R::fieldSize, 0),
        word<R, uint32_t>("attributes", 0, &R::attributes, 0),
        word<R, uint32_t>("precision", 0, &R::precision, 0),
        word<R, DbFlag>("isNullable", 0, &R::isNullable, 0),
        word<R, DbFlag>("allowsMultipleValues", 0, &R::allowsMultipleValues, 0),
        word<R, DbFlag>("allowsRanges", 0, &R::allowsRanges, 0),
        {"defaultValue", 0,
         [](const R& copy, const R& full, bool) {
             // A failed ASSERT leaves just this lambda, so the remaining rules and sizes are still
             // checked. It also guards the dereference below.
             ASSERT_NE(nullptr, copy.defaultValue);
             EXPECT_NE(full.defaultValue, copy.defaultValue);
             EXPECT_EQ(42, zxdbtest::bufferContent<int32_t>(copy.defaultValue->content));
         }},
        word<R, DbFlag>("allowDiscreteValues", 66, &R::allowDiscreteValues, 0),
        word<R, DbFlag>("isPartOfGroup", 68, &R::isPartOfGroup, 0),
        word<R, uint16_t>("groupNumber", 70, &R::groupNumber, 0),
        word<R, DbFlag>("isMutuallyExclusiveGroup", 72, &R::isMutuallyExclusiveGroup, 0),
        word<R, DbFlag>("isRadioButton", 74, &R::isRadioButton, 0),
        word<R, DbFlag>("isCheckBox", 76, &R::isCheckBox, 0),
        word<R, DbFlag>("allowCustomValues", 78, &R::allowCustomValues, 1)};
    checkSizes(original.record, {64, 65, 66, 67, 68, 70, 72, 74, 76, 77, 78, 80}, rules,
               CopyDbParameter, FreeDbParameter);
}

TEST(RecordSizes, TableInfoFrom68Bytes) {
    static const unsigned char kBytes[] = {1, 2, 3, 4, 5};
    zxdbtest::Scoped<DbTableInfo, FreeDbTableInfo> original;
    InitDbTableInfo(original.get());
    original->tableName = heapText(u"Orders");
    original->description = heapText(u"all orders");
    original->qualifiedName = heapText(u"main.Orders");
    original->nQualifiers = 2;
    original->qualifiers = static_cast<DbChar**>(std::calloc(2, sizeof(DbChar*)));
    original->qualifiers[0] = heapText(u"main");
    original->qualifiers[1] = nullptr; // an overridden qualified name leaves entries null
    original->tableType = QETableType_View;
    original->alias = heapText(u"O");
    original->isFlat = 1;
    original->isLinkable = 1;
    original->externalIndexes = heapText(u"idx");
    original->maintainPre9Behaviour = 1;
    original->fileName = heapText(u"orders.db");
    // The bytes are placed on the heap, not pointed at the static array, because the original
    // frees them in the end.
    original->binaryData = std::malloc(sizeof(kBytes));
    std::memcpy(original->binaryData, kBytes, sizeof(kBytes));
    original->binaryDataLength = sizeof(kBytes);
    original->canFreeBinaryData = 0; // the copy owns its bytes whatever the source says
    original->qualifierDetails = static_cast<DbChar**>(std::calloc(2, sizeof(DbChar*)));
    original->qualifierDetails[0] = heapText(u"catalog");
    original->qualifierDetails[1] = heapText(u"schema");
    original->noOwner = 1;
    original->noCatalog = 1;
    DbProperty property;
    InitDbProperty(&property);
    property.propertyName = heapText(u"Rows");
    // The collection takes a copy of the property, so the local one is released straight away. The
    // single entry is what tells a copied collection from the empty one that shorter sources get.
    AddDbPropertyCopy(original->properties, &property);
    FreeDbProperty(&property);

    using R = DbTableInfo;
    // Builds the check for an array of nQualifiers strings, used for both the qualifiers and their
    // details. The copy needs its own array and equal entries, and below the limit it has no array
    // at all.
    const auto stringArray = [](DbChar** R::*field) {
        return [=](const R& copy, const R& full, bool carried) {
            if (!carried) {
                EXPECT_EQ(nullptr, copy.*field);
                return;
            }
            ASSERT_NE(nullptr, copy.*field);
            EXPECT_NE(full.*field, copy.*field);
            for (uint32_t i = 0; i < full.nQualifiers; ++i)
                EXPECT_EQ(textOf((full.*field)[i]), textOf((copy.*field)[i]));
            // Compares whether the entry is null, apart from its text, so a null qualifier may not
            // turn into an empty string in the copy. Index 1 is valid because the full record has
            // two entries.
            EXPECT_EQ(nullptr == (full.*field)[1], nullptr == (copy.*field)[1]);
        };
    };
    const std::vector<FieldRule<R>> rules = {
        text<R>("tableName", 0, &R::tableName),
        text<R>("description", 0, &R::description),
        text<R>("qualifiedName", 0, &R::qualifiedName),
        word<R, uint32_t>("nQualifiers", 0, &R::nQualifiers, 0),
        {"qualifiers", 0, stringArray(&R::qualifiers)},
        word<R, uint32_t>("tableType", 0, &R::tableType, QETableType_BaseTable),
        text<R>("alias", 0, &R::alias),
        word<R, DbFlag>("isFlat", 0, &R::isFlat, 0),
        word<R, DbFlag>("isLinkable", 0, &R::isLinkable, 0),
        text<R>("externalIndexes", 80, &R::externalIndexes),
        word<R, DbFlag>("maintainPre9Behaviour", 82, &R::maintainPre9Behaviour, 0),
        text<R>("fileName", 96, &R::fileName),
        {"binaryData", 110,
         [](const R& copy, const R& full, bool carried) {
             // The flag is 1 in each copy, although the source says 0, because whatever bytes the
             // copy holds are its own. This applies even when no bytes were carried over.
             EXPECT_EQ(1, copy.canFreeBinaryData);
             if (!carried) {
                 EXPECT_EQ(nullptr, copy.binaryData);
                 EXPECT_EQ(0u, copy.binaryDataLength);
                 return;
             }
             // The lengths must agree before the bytes are compared, or memcmp could read past the
             // end of one of the blocks.
             ASSERT_EQ(full.binaryDataLength, copy.binaryDataLength);
             ASSERT_NE(nullptr, copy.binaryData);
             EXPECT_NE(full.binaryData, copy.binaryData);
             EXPECT_EQ(0, std::memcmp(full.binaryData, copy.binaryData, copy.binaryDataLength));
         }},
        {"qualifierDetails", 120, stringArray(&R::qualifierDetails)},
        word<R, DbFlag>("noOwner", 122, &R::noOwner, 0),
        word<R, DbFlag>("noCatalog", 124, &R::noCatalog, 0),
        {"properties", 136, [](const R& copy, const R& full, bool carried) {
             // Every copy has a collection: the source's copied, else an empty one.
             ASSERT_NE(nullptr, copy.properties);
             // The limit of 136 is the full size, so at 128 or 135 bytes the source's collection
             // must not be touched, and the copy has zero properties instead of one.
             EXPECT_NE(full.properties, copy.properties);
             EXPECT_EQ(carried ? 1u : 0u, copy.properties->nProperties);
         }}};
    // Most limits are tested together with the size just below them. The binary data is one group
    // of pointer, length and flag ending at 104, 108 and 110, so sources of 104, 108 and 109 bytes
    // cover part of it and must still give a copy without data.
    checkSizes(original.record, {68,  72,  79,  80,  81,  82,  95,  96,  104, 108, 109,
                                 110, 119, 120, 121, 122, 123, 124, 128, 135, 136},
               rules, CopyDbTableInfo, FreeDbTableInfo);
    // The release frees the bytes only when this flag is set, so it has to be restored before the
    // original goes out of scope, or the bytes would leak.
    original->canFreeBinaryData = 1; // the bytes are the test's own
}

// The text pointer occupies the last eight bytes, 40 to 48. A source of 47 bytes holds most of
// that pointer, and the copy must still leave it null.
TEST(RecordSizes, TableQualifierOf40And48Bytes) {
    zxdbtest::Scoped<DbTableQualifier, FreeDbTableQualifier> original;
    InitDbTableQualifier(original.get());
    original->qualifierName = heapText(u"main");
    original->qualifierText = heapText(u"the main schema");
    using R = DbTableQualifier;
    const std::vector<FieldRule<R>> rules = {text<R>("qualifierName", 0, &R::qualifierName),
                                             text<R>("qualifierText", 48, &R::qualifierText)};
    checkSizes(original.record, {40, 47, 48}, rules, CopyDbTableQualifier, FreeDbTableQualifier);
}

// The binary data counts as one group that ends with its flag at 30, so a source of 29 bytes gives
// no data and a length of 0. The value pointer ends at 40, so 30, 32 and 39 bytes bring the data
// but no value.
TEST(RecordSizes, LogonInfoOf30And40Bytes) {
    static const unsigned char kBytes[] = {9, 8, 7};
    zxdbtest::Scoped<DbLogonInfo, FreeDbLogonInfo> original;
    InitDbLogonInfo(original.get());
    original->binaryData = std::malloc(sizeof(kBytes));
    std::memcpy(original->binaryData, kBytes, sizeof(kBytes));
    original->binaryDataLength = sizeof(kBytes);
    original->canFreeBinaryData = 1;
    original->value = zxdbtest::newTextValue(u"session");

    using R = DbLogonInfo;
    const std::vector<FieldRule<R>> rules = {
        {"logonProperties", 0,
         [](const R& copy, const R& full, bool) {
             ASSERT_NE(nullptr, copy.logonProperties);
             EXPECT_NE(full.logonProperties, copy.logonProperties);
         }},
        {"binaryData", 30,
         [](const R& copy, const R& full, bool carried) {
             // Even a 16-byte source, which has no such flag, must give a copy that owns its data,
             // so that bytes attached later are released with it.
             EXPECT_EQ(1, copy.canFreeBinaryData);
             EXPECT_EQ(carried ? full.binaryDataLength : 0u, copy.binaryDataLength);
             if (!carried) {
                 EXPECT_EQ(nullptr, copy.binaryData);
                 return;
             }
             ASSERT_NE(nullptr, copy.binaryData);
             EXPECT_NE(full.binaryData, copy.binaryData);
             EXPECT_EQ(0, std::memcmp(full.binaryData, copy.binaryData, sizeof(kBytes)));
         }},
        {"value", 40, [](const R& copy, const R&, bool carried) {
             // A source too short to have the field gives a null value. This differs from a
             // full-size source whose value is null, which gets an empty record as the next test
             // shows.
             if (!carried) {
                 EXPECT_EQ(nullptr, copy.value);
                 return;
             }
             ASSERT_NE(nullptr, copy.value);
             EXPECT_EQ(u"session", textOf(static_cast<const DbChar*>(copy.value->content)));
         }}};
    checkSizes(original.record, {16, 29, 30, 32, 39, 40}, rules, CopyDbLogonInfo, FreeDbLogonInfo);
}

// At full size the copy replaces a missing value with an allocated one of kind None without
// content. Code that reads a copied logon must therefore look at the kind, not just at whether the
// pointer is null.
TEST(RecordSizes, LogonInfoOf40BytesWithoutValueGetsAnEmptyValue) {
    zxdbtest::Scoped<DbLogonInfo, FreeDbLogonInfo> source;
    InitDbLogonInfo(source.get());
    zxdbtest::Scoped<DbLogonInfo, FreeDbLogonInfo> copy;
    CopyDbLogonInfo(copy.get(), source.get());
    ASSERT_NE(nullptr, copy->value);
    EXPECT_EQ(uint32_t{DbValueKind_None}, copy->value->kind);
    EXPECT_EQ(nullptr, copy->value->content);
}

TEST(RecordSizes, TableInfoOptionsFlagFrom10Bytes) {
    DbTableInfoOptions full;
    full.optionWord = 5;
    full.optionFlag = 1;
    // The flag takes bytes 8 and 9, so it needs a size of 10. At 9 bytes only half of it is there
    // and the copy keeps 0, while optionWord is already complete at 8 bytes and reads 5 each time.
    for (uint32_t size : {8u, 9u, 10u, 16u}) {
        SCOPED_TRACE(size);
        auto caller = exactSize(full, size);
        DbTableInfoOptions copy(caller.get());
        EXPECT_EQ(16u, copy.size);
        EXPECT_EQ(5u, copy.optionWord);
        EXPECT_EQ(size >= 10 ? 1 : 0, copy.optionFlag);
    }
    // A null caller record is accepted and leaves the option word at 0.
    const DbTableInfoOptions none(nullptr);
    EXPECT_EQ(0u, none.optionWord);
}

} // namespace
