// Saved data of older and newer record versions, written item by item through the binary
// archive as the records are laid down, loaded through a session loader and checked through the
// loaded objects: each loads with the defaults of a new object for what its version lacks.
// Damaged and foreign data fails the load with the archive's error.
#include "sessionsavetesting.h"

#include "iqedatabasefield.h"
#include "iqeexpressionfield.h"
#include "iqefields.h"
#include "iqelink.h"
#include "iqeindex.h"
#include "iqeparameter.h"
#include "iqetopninfo.h"
#include "iqetopninfos.h"
#include "iqerangeinfonode.h"
#include "iqequerymodifications.h"
#include "iqequeryoptions.h"
#include "iqequeryinfo.h"
#include "iqesummaryfield.h"
#include "iqetable.h"
#include "iqetables.h"
#include "qeconnection.h"
#include "qememorydatastream.h"
#include "qepersisttag.h"
#include "qetslvrecordarchive.h"

#include "win/oleauto.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zxtest::Destination;
using zxtest::SavedBytes;
using Writer = std::function<void(QERecordArchiveBase&)>;
using NQLib500::SWCharString;

// Builds saved sessions by hand and checks what a session loader makes of them. Small writers,
// each putting one record into an archive, are passed into one another: fields into a table,
// tables into a connection, connections into sessionRecord, which returns the finished bytes. The
// fixture's load() runs a loader over these bytes, and loaded() fetches an object by the id its
// record was written with. Items are written in the order the loader reads them, so a writer must
// keep that order, and an id used as a reference must match a record written elsewhere.
void text(QERecordArchiveBase& a, const char16_t* name, const char16_t* value) {
    a.writeString(name, SWCharString(value));
}

// Takes the place of a collection that holds nothing, so that the items after it keep their
// position in the record.
void emptyCollection(QERecordArchiveBase& a, const QEPersistTag& tag) {
    a.beginCollection(tag, 0, 2304);
    a.endCollection();
}

// Takes the element count from the number of arguments, so each argument must write exactly one
// element. With two field writers it writes the count 2, then the first and the second, as the
// fold over the comma runs from left to right.
template <class... Elements>
void collection(QERecordArchiveBase& a, const QEPersistTag& tag, const Elements&... elements) {
    a.beginCollection(tag, uint32_t(sizeof...(elements)), 2304);
    (elements(a), ...);
    a.endCollection();
}

// A value element holding one plain value.
void singleValue(QERecordArchiveBase& a, const QEPersistTag& tag, const CComVariant& value) {
    // The outer record has the tag that says which value this is, such as kQETagValue or
    // kQETagDefaultValue; the inner one holds the variant itself.
    a.beginRecord(tag, 0, 2304);
    a.beginRecord(kQETagSingleValue, 0, 2304);
    a.writeVariant(u"Value", value, nullptr);
    a.endRecord();
    a.endRecord();
}

// The bytes of a session record: its connections, and its links, summary fields and query
// infos when given.
SavedBytes sessionRecord(const Writer& connections, const Writer& links = {},
                         const Writer& summaries = {}, const Writer& queries = {}) {
    QEMemoryDataStream stream(4096);
    {
        // The archive has a block of its own, so it is gone before the bytes are copied out of the
        // stream below.
        QETslvRecordArchive a(stream, true);
        // The session takes id 1, which is why the connections in the tests start at 2.
        a.beginRecord(kQETagSession, 1, 2306);
        connections(a);
        // Summary fields are written before the links, although the links come first among the
        // parameters. A writer that was not given is an empty std::function, which tests as false
        // and gets an empty collection in its place.
        if (summaries)
            summaries(a);
        else
            emptyCollection(a, kQETagSummaryFields);
        if (links)
            links(a);
        else
            emptyCollection(a, kQETagLinks);
        if (queries)
            queries(a);
        else
            emptyCollection(a, kQETagQueryInfos);
        a.endRecord();
        // Stands after the closed session record and not inside it.
        a.beginRecord(kQETagSessionEnd, 0, 2304);
        a.endRecord();
    }
    return SavedBytes(stream.getData(), stream.getData() + stream.length());
}

// The bytes of a session holding the connection records.
template <class... Connections>
SavedBytes sessionOf(const Connections&... connections) {
    // Without arguments this gives a session with an empty connection collection. Capturing by
    // reference is enough, as sessionRecord runs the writer before it returns. Any writer is
    // accepted as an element, which the damaged data test uses to put a table among the
    // connections.
    return sessionRecord([&](QERecordArchiveBase& a) {
        collection(a, kQETagConnections, connections...);
    });
}

// A connection record of the version, without a driver, with the logon properties, tables and
// expression fields given, the binary logon data "AB" from 2305 and the connection parameters
// from 2306.
Writer connectionRecord(uint32_t id, uint16_t version, Writer logon = {}, Writer tables = {},
                        Writer expressions = {}, Writer parameters = {}) {
    // Captures by copy, here and in the record writers below, because the returned writer runs
    // after the arguments of this call are gone.
    return [=](QERecordArchiveBase& a) {
        a.beginRecord(kQETagConnection, id, version);
        text(a, u"DatabaseDLL", u"");
        text(a, u"DatabaseType", u"Saved type");
        text(a, u"ServerName", u"Saved server");
        // Logon properties come before the tables, and the tables before the expression fields,
        // which refer to tables by id.
        if (logon)
            logon(a);
        else
            emptyCollection(a, kQETagLogonProperties);
        emptyCollection(a, kQETagProperties);
        if (tables)
            tables(a);
        else
            emptyCollection(a, kQETagTables);
        if (expressions)
            expressions(a);
        else
            emptyCollection(a, kQETagExpressionFields);
        if (version >= 2305) {
            const BYTE data[] = {'A', 'B'};
            a.writeBytes(u"BinaryLogonData", data, 2);
        }
        // Parameters handed in for a version below 2306 are not written at all, so a test of them
        // needs a connection of 2306.
        if (version >= 2306) {
            if (parameters)
                parameters(a);
            else
                emptyCollection(a, kQETagConnectionParameters);
        }
        a.endRecord();
    };
}

// A property record: 2304 keeps its attributes in "Options" after two ignored flags.
Writer propertyRecord(uint32_t id, uint16_t version, const char16_t* name, int32_t attributes,
                      const CComVariant& value = CComVariant()) {
    return [=](QERecordArchiveBase& a) {
        a.beginRecord(kQETagProperty, id, version);
        text(a, u"Name", name);
        text(a, u"LocalizedName", u"");
        text(a, u"Description", u"");
        // Without a value argument this writes an empty variant, although the data type below is
        // text.
        singleValue(a, kQETagValue, value);
        a.writeEnum(u"DataType", QEStringValue, nullptr);
        if (version >= 2305) {
            a.writeInt32(u"Attributes", attributes);
        } else {
            a.writeBool(u"IsOptional", true);
            a.writeBool(u"IsAdvanced", true);
            a.writeInt32(u"Options", attributes);
        }
        // Children are left out here; the test of nested properties writes its records itself.
        emptyCollection(a, kQETagProperties);
        a.endRecord();
    };
}

// A database field record of the version: the items up to it.
Writer fieldRecord(uint32_t id, uint16_t version, const char16_t* name) {
    return [=](QERecordArchiveBase& a) {
        a.beginRecord(kQETagDatabaseField, id, version);
        text(a, u"Name", name);
        text(a, u"Description", u"a field");
        a.writeEnum(u"DataType", QEStringValue, nullptr);
        a.writeUInt32(u"FieldSize", 40);
        // Each version adds one item at the end and keeps those before it: 2304 stops after the
        // size, 2307 goes as far as the id, and 2309 holds all nine items. The values differ from
        // the defaults the tests expect, so a loaded value cannot be mistaken for a default.
        if (version >= 2305)
            a.writeInt32(u"Attributes", 2);
        if (version >= 2306)
            a.writeInt32(u"Precision", 3);
        if (version >= 2307)
            text(a, u"Id", u"field-id");
        if (version >= 2308)
            a.writeBool(u"CanBeProcessedOnServer", false);
        if (version >= 2309)
            a.writeUInt32(u"FieldLineage", 7);
        a.endRecord();
    };
}

// A parameter record of the version.
Writer parameterRecord(uint32_t id, uint16_t version, const char16_t* name) {
    return [=](QERecordArchiveBase& a) {
        a.beginRecord(kQETagParameter, id, version);
        text(a, u"Name", name);
        text(a, u"Description", u"a parameter");
        a.writeEnum(u"Direction", 1, nullptr);
        a.writeEnum(u"DataType", QEStringValue, nullptr);
        a.writeUInt32(u"FieldSize", 20);
        a.writeBool(u"IsNullable", false);
        a.writeBool(u"AllowsMultipleValues", true);
        a.writeBool(u"AllowsRanges", true);
        // The default value is a nested record in the middle of plain items and is part of the
        // oldest version too.
        singleValue(a, kQETagDefaultValue, CComVariant(u"default"));
        if (version >= 2305)
            a.writeInt32(u"Attributes", 5);
        if (version >= 2306)
            a.writeInt32(u"Precision", 6);
        // Adds six items at once, with the group number between the second and the third flag. The
        // loops keep the flags in the order they are listed, so moving a name moves an item in the
        // record.
        if (version >= 2307) {
            for (const char16_t* flag : {u"AllowDiscreteValues", u"IsPartOfGroup"})
                a.writeBool(flag, true);
            a.writeUInt16(u"GroupNumber", 9);
            for (const char16_t* flag : {u"IsMutuallyExclusiveGroup", u"IsRadioButton",
                                         u"IsCheckBox"})
                a.writeBool(flag, true);
        }
        if (version >= 2308)
            text(a, u"Id", u"parameter-id");
        // Adds nine items: the description of the default value as a nested record, then eight
        // plain ones, with the maximum before the minimum. False for AllowCustomValues and 1 for
        // the sort order differ from what older versions load with.
        if (version >= 2309) {
            singleValue(a, kQETagDefaultValueDesc, CComVariant(u"described"));
            a.writeInt32(u"PromptingTime", 2);
            a.writeVariant(u"MaxValue", CComVariant(u"z"), nullptr);
            a.writeVariant(u"MinValue", CComVariant(u"a"), nullptr);
            text(a, u"EditMask", u"mask");
            a.writeBool(u"AllowCustomValues", false);
            a.writeEnum(u"DefaultSortOrder", 1, nullptr);
            a.writeEnum(u"DefaultSortMethod", 1, nullptr);
            a.writeEnum(u"DefaultDisplayType", 0, nullptr);
        }
        a.endRecord();
    };
}

// A link record of the version between the fields of the ids; 2305 adds the enforcement.
Writer linkRecord(uint32_t id, uint16_t version, uint32_t fromId, uint32_t toId) {
    return [=](QERecordArchiveBase& a) {
        a.beginRecord(kQETagLink, id, version);
        // The ends are ids of field records and not the fields themselves. Nothing checks them
        // here, so a test can write a link to an id that does not exist.
        a.writeUInt32(u"FromField", fromId);
        a.writeUInt32(u"ToField", toId);
        a.writeEnum(u"LinkOperator", QELessThanLink, nullptr);
        a.writeEnum(u"JoinType", QERightOuterJoin, nullptr);
        if (version >= 2305)
            a.writeEnum(u"TableJoinEnforced", QETableJoinEnforcedTo, nullptr);
        a.endRecord();
    };
}

// A summary field record of the version; 2305 adds the id.
Writer summaryRecord(uint32_t id, uint16_t version, int32_t operation, int32_t summarizedId) {
    return [=](QERecordArchiveBase& a) {
        a.beginRecord(kQETagSummaryField, id, version);
        // The operation is written as given, which lets a test save numbers the loader must
        // refuse.
        a.writeEnum(u"SummaryOperation", operation, nullptr);
        a.writeInt32(u"SummarizedField", summarizedId);
        if (version >= 2305)
            text(a, u"Id", u"summary-id");
        a.endRecord();
    };
}

// A query info record of the version requiring field 4, with the record selection's root when
// given, and from 2305 one TopN setting over field 4 (a record of the version given). With
// laterValues the record also holds what a later version adds after the values of its own: a
// record below 2305 the TopN settings, a newer one a number and a nested record after them.
Writer queryRecord(uint32_t id, uint16_t version, Writer selection = {},
                   uint16_t topNVersion = 2306, bool laterValues = false) {
    return [=](QERecordArchiveBase& a) {
        a.beginRecord(kQETagQueryInfo, id, version);
        // Refers to field 4, so the session needs a connection that holds this field;
        // connections() below provides it.
        collection(a, kQETagRequiredFields, [](QERecordArchiveBase& b) {
            b.writeUInt32(u"Field", 4);
        });
        emptyCollection(a, kQETagSortFields);
        emptyCollection(a, kQETagGroupFields);
        emptyCollection(a, kQETagDetailFields);
        emptyCollection(a, kQETagParameterValues);
        // Writes both range records but puts the selection into the first alone. HasRangeInfo
        // tells whether a root node follows, so the flag and the node must go together.
        for (const QEPersistTag* tag : {&kQETagRangeInfo, &kQETagGroupRangeInfo}) {
            a.beginRecord(*tag, 0, 2304);
            const bool holds = selection && tag == &kQETagRangeInfo;
            a.writeBool(u"HasRangeInfo", holds);
            if (holds)
                selection(a);
            a.endRecord();
        }
        emptyCollection(a, kQETagLinks);
        a.writeBool(u"SelectDistinctRecords", true);
        a.beginRecord(kQETagQueryOptions, 0, 2304);
        a.writeBool(u"CaseSensitive", true);
        a.beginRecord(kQETagQueryModifications, 0, 2304);
        // The Override items are flags and the others are texts. Each text has its own item name
        // as value, so WhereSuffix must load as "WhereSuffix", and a swapped pair would show.
        for (const char16_t* item : {u"FromPrefix", u"FromSuffix", u"OverrideFrom",
                                     u"WherePrefix", u"WhereSuffix", u"OverrideWhere",
                                     u"OrderByPrefix", u"OrderBySuffix", u"OverrideOrderBy"}) {
            if (std::u16string_view(item).starts_with(u"Override"))
                a.writeBool(item, true);
            else
                text(a, item, item);
        }
        a.endRecord();
        a.endRecord();
        // With laterValues even a 2304 record gets the settings, which its version number does not
        // announce.
        if (version >= 2305 || laterValues) {
            collection(a, kQETagTopNInfos, [=](QERecordArchiveBase& b) {
                b.beginRecord(kQETagTopNInfo, 0, topNVersion);
                // A setting of 2305 is written as a record without items, so what loads from it is
                // the defaults of a new setting.
                if (topNVersion >= 2306) {
                    b.writeUInt32(u"GroupField", 4);
                    b.writeUInt32(u"SummaryField", 0);
                    b.writeBool(u"DoTopN", false);
                    b.writeInt32(u"NumberToDo", 2);
                    b.writeBool(u"IncludeTies", true);
                    b.writeBool(u"IncludeOthers", false);
                }
                b.endRecord();
            });
        }
        // A plain number and then a nested record: skipping the rest has to cope with both kinds,
        // not just with single values.
        if (laterValues && version >= 2305) {
            a.writeInt32(u"LaterValue", 7);
            a.beginRecord(kQETagRangeInfo, 0, 2304);
            a.writeBool(u"HasRangeInfo", false);
            a.endRecord();
        }
        a.endRecord();
    };
}

// A table record of the version with the fields and the index records given.
Writer tableRecord(uint32_t id, uint16_t version, Writer fields = {}, Writer indexes = {},
                   Writer properties = {}) {
    return [=](QERecordArchiveBase& a) {
        a.beginRecord(kQETagTable, id, version);
        text(a, u"Name", u"saved_table");
        text(a, u"Description", u"a table");
        text(a, u"QualifiedName", u"main.saved_table");
        // The qualifiers are plain texts in a collection and not records of their own. The one
        // written here gives the count of 1 that the table test expects.
        a.beginCollection(kQETagQualifiers, 1, 2304);
        text(a, u"Qualifier", u"main");
        a.endCollection();
        a.writeEnum(u"Type", QETableType_View, nullptr);
        text(a, u"Alias", u"t1");
        a.writeBool(u"IsFlat", true);
        a.writeBool(u"IsLinkable", true);
        // The fields come before the indexes, whose keys refer to them by id.
        if (fields)
            fields(a);
        else
            emptyCollection(a, kQETagFields);
        emptyCollection(a, kQETagParameters);
        if (indexes)
            indexes(a);
        else
            emptyCollection(a, kQETagIndexes);
        text(a, u"CommandText", u"select 1");
        if (version >= 2305)
            text(a, u"ExternalIndexes", u"external");
        if (version >= 2306)
            text(a, u"OverriddenQualifiedTableName", u"overridden");
        if (version >= 2307) {
            text(a, u"fileName", u"file.dat");
            const BYTE data[] = {1, 2, 3};
            a.writeBytes(u"binaryData", data, 3);
        }
        if (version >= 2308)
            text(a, u"TableId", u"table-id");
        // Properties handed in for an older version are left out, so a test of them needs a table
        // of 2309.
        if (version >= 2309) {
            if (properties)
                properties(a);
            else
                emptyCollection(a, kQETagProperties);
        }
        a.endRecord();
    };
}

// Loads hand-made bytes into session_ and finds the loaded objects by id. A test that loads more
// than once puts a new session into session_ before each load, so that nothing of the previous one
// is counted or found.
class SessionRecordsTest : public zxtest::DriverConnectionTest {
protected:
    // Returns the loader after a failure as well. The raised message is taken only when the result
    // differs from the expected one, since gtest evaluates what is streamed to an assertion only
    // when it fails.
    CComPtr<IQESessionLoader> load(const SavedBytes& bytes, HRESULT expected = S_OK) {
        HRESULT hr = S_OK;
        CComPtr<IQESessionLoader> loader =
            zxtest::loadBytes(session_, bytes, QESaveFormat_Tslv, Destination::Stream, &hr);
        EXPECT_EQ(expected, hr) << zxtest::utf8Of(zxtest::takeRaised().message);
        return loader;
    }
    // Gives a null pointer when the object does not support the interface, so a test checks the
    // result with ASSERT_TRUE before it calls anything on it.
    template <class I>
    CComPtr<I> loaded(IQESessionLoader* loader, LONG id) {
        CComPtr<IUnknown> object;
        EXPECT_EQ(S_OK, loader->GetObjectForSaveID(id, &object)) << id;
        return CComQIPtr<I>(object);
    }
};

// Calls a text getter through a member pointer and passes the string on to takeText. Tests pass
// the raw pointer (.p) because the interface type is not deduced through a smart pointer.
template <class I, class Getter>
std::u16string textOf(I* object, Getter getter) {
    BSTR value = nullptr;
    EXPECT_EQ(S_OK, (object->*getter)(&value));
    return zxtest::takeText(value);
}

// The value type appears only in the result and cannot be deduced, so callers name both the
// interface and the value. That puts a comma into the call, which is why it stands in extra
// parentheses inside the macros. A failing getter is recorded and gives a zero value unless it
// wrote one.
template <class I, class Value, class Getter>
Value valueOf(I* object, Getter getter) {
    Value value{};
    EXPECT_EQ(S_OK, (object->*getter)(&value));
    return value;
}

TEST_F(SessionRecordsTest, ConnectionVersionsLoadWhatTheyHold) {
    struct Case {
        uint16_t version;
        ULONG binaryLogonDataLength;
    };
    // Binary logon data begins with 2305: the oldest version must give length 0, the other two the
    // two bytes "AB".
    for (const Case c : {Case{2304, 0}, Case{2305, 2}, Case{2306, 2}}) {
        SCOPED_TRACE(c.version);
        // A new session for each version, so that id 2 always means the connection just loaded.
        CComPtr<IQESession2> owner = newSession();
        session_ = owner;
        CComPtr<IQESessionLoader> loader = load(sessionOf(connectionRecord(2, c.version)));
        CComPtr<IQEConnection> connection = loaded<IQEConnection>(loader, 2);
        ASSERT_TRUE(connection);
        EXPECT_TRUE(zxtest::isOffline(connection));
        EXPECT_EQ(u"Saved type", textOf(connection.p, &IQEConnection::get_DatabaseType))
            << "kept as saved until a logon";
        EXPECT_EQ(u"Saved server", textOf(connection.p, &IQEConnection::get_ServerName));
        EXPECT_EQ(u"", textOf(connection.p, &IQEConnection::get_DatabaseDLL))
            << "a connection without a driver loads without one";
        CComVariant data;
        ASSERT_EQ(S_OK, connection->get_BinaryLogonData(&data));
        // Reads the array bounds only when the variant really holds a byte array; anything else,
        // such as an empty variant, counts as length 0.
        const ULONG length = data.vt == (VT_ARRAY | VT_UI1) ? data.parray->rgsabound[0].cElements
                                                            : 0;
        EXPECT_EQ(c.binaryLogonDataLength, length);
    }
}

TEST_F(SessionRecordsTest, TableVersionsLoadWhatTheyHold) {
    struct Case {
        uint16_t version;
        const char16_t* externalIndexes;
        const char16_t* fileName;
        const char16_t* tableId;
        ULONG binaryDataLength;
    };
    // The versions fall on both sides of the additions: 2307 already has the external indexes and
    // the file data but not the table id, which comes with 2308.
    for (const Case c : {Case{2304, u"", u"", u"", 0},
                         Case{2307, u"external", u"file.dat", u"", 3},
                         Case{2309, u"external", u"file.dat", u"table-id", 3}}) {
        SCOPED_TRACE(c.version);
        session_ = newSession();
        const Writer tables = [&](QERecordArchiveBase& a) {
            collection(a, kQETagTables, tableRecord(3, c.version));
        };
        // The connection stays at 2306 while the table version changes, as each record has a
        // version of its own.
        CComPtr<IQESessionLoader> loader =
            load(sessionOf(connectionRecord(2, 2306, {}, tables)));
        CComPtr<IQETable> table = loaded<IQETable>(loader, 3);
        ASSERT_TRUE(table);
        EXPECT_TRUE(zxtest::isOffline(table));
        EXPECT_EQ(u"saved_table", textOf(table.p, &IQETable::get_Name));
        EXPECT_EQ(u"main.saved_table", textOf(table.p, &IQETable::get_QualifiedName));
        EXPECT_EQ(u"t1", textOf(table.p, &IQETable::get_Alias));
        EXPECT_EQ(1, (valueOf<IQETable, LONG>(table.p, &IQETable::get_NQualifiers)));
        EXPECT_EQ(QETableType_View,
                  (valueOf<IQETable, QETableTypeEnum>(table.p, &IQETable::get_Type)));
        EXPECT_EQ(VARIANT_TRUE, (valueOf<IQETable, VARIANT_BOOL>(table.p, &IQETable::get_IsFlat)));
        EXPECT_EQ(u"select 1", textOf(table.p, &IQETable::get_RowsetCommandText));
        EXPECT_EQ(c.externalIndexes, textOf(table.p, &IQETable::get_ExternalIndexes));
        EXPECT_EQ(c.fileName, textOf(table.p, &IQETable::get_FileName));
        EXPECT_EQ(c.tableId, textOf(table.p, &IQETable::get_TableId));
        CComVariant data;
        ASSERT_EQ(S_OK, table->get_BinaryData(&data));
        const ULONG length = data.vt == (VT_ARRAY | VT_UI1) ? data.parray->rgsabound[0].cElements
                                                            : 0;
        EXPECT_EQ(c.binaryDataLength, length);
        CComPtr<IQEFields> fields;
        ASSERT_EQ(S_OK, table->get_Fields(&fields));
        EXPECT_EQ(0, (valueOf<IQEFields, LONG>(fields.p, &IQEFields::get_Count)))
            << "an offline table of a closed connection fetches nothing";
    }
}

TEST_F(SessionRecordsTest, ATableKeepsItsSavedPropertiesInOrder) {
    const Writer properties = [](QERecordArchiveBase& a) {
        // Two properties with different names and ids, so the item at position 1 tells whether the
        // order was kept.
        collection(a, kQETagProperties, propertyRecord(10, 2305, u"first", 0, CComVariant(u"1")),
                   propertyRecord(11, 2305, u"second", 0, CComVariant(u"2")));
    };
    const Writer tables = [&](QERecordArchiveBase& a) {
        // Needs a table of 2309, the first version whose record has properties.
        collection(a, kQETagTables, tableRecord(3, 2309, {}, {}, properties));
    };
    CComPtr<IQESessionLoader> loader = load(sessionOf(connectionRecord(2, 2306, {}, tables)));
    CComPtr<IQETable> table = loaded<IQETable>(loader, 3);
    ASSERT_TRUE(table);
    CComPtr<IQEProperties> loadedProperties;
    ASSERT_EQ(S_OK, table->get_Properties(&loadedProperties));
    ASSERT_EQ(2, (valueOf<IQEProperties, LONG>(loadedProperties.p, &IQEProperties::get_Count)));
    CComPtr<IQEProperty> second;
    ASSERT_EQ(S_OK, loadedProperties->get_Item(CComVariant(int32_t(1)), &second));
    EXPECT_EQ(u"second", textOf(second.p, &IQEProperty::get_Name));
}

TEST_F(SessionRecordsTest, FieldAndIndexRecordsLoadWithTheirDefaults) {
    struct Case {
        uint16_t version;
        LONG attributes;
        LONG precision;
        const char16_t* id;
        VARIANT_BOOL onServer;
        ULONG lineage;
    };
    // The oldest and the newest version: one must give the defaults throughout, the other the
    // values fieldRecord writes. The default for running on the server is true, so that writer
    // saves false.
    for (const Case c : {Case{2304, 0, 0, u"", VARIANT_TRUE, 0},
                         Case{2309, 2, 3, u"field-id", VARIANT_FALSE, 7}}) {
        SCOPED_TRACE(c.version);
        session_ = newSession();
        const Writer fields = [&](QERecordArchiveBase& a) {
            collection(a, kQETagFields, fieldRecord(4, c.version, u"a"),
                       fieldRecord(5, c.version, u"b"));
        };
        const Writer indexes = [](QERecordArchiveBase& a) {
            collection(a, kQETagIndexes, [](QERecordArchiveBase& b) {
                b.beginRecord(kQETagIndex, 6, 2304);
                text(b, u"Name", u"by_b_a");
                b.writeBool(u"IsPrimaryKey", true);
                b.writeBool(u"HasUniqueValues", false);
                // The keys are ids of the table's fields, written against the table's order: 5
                // ("b") before 4 ("a"). The first key must therefore be "b", which would not hold
                // if the index followed the table.
                b.beginCollection(kQETagFields, 2, 2304);
                b.writeUInt32(u"Field", 5);
                b.writeUInt32(u"Field", 4);
                b.endCollection();
                b.endRecord();
            });
        };
        const Writer tables = [&](QERecordArchiveBase& a) {
            collection(a, kQETagTables, tableRecord(3, 2309, fields, indexes));
        };
        CComPtr<IQESessionLoader> loader =
            load(sessionOf(connectionRecord(2, 2306, {}, tables)));
        CComPtr<IQEDatabaseField> field = loaded<IQEDatabaseField>(loader, 4);
        ASSERT_TRUE(field);
        EXPECT_TRUE(zxtest::isOffline(field));
        EXPECT_EQ(u"a", textOf(field.p, &IQEDatabaseField::get_Name));
        // The size belongs to each version, so 40 is expected in both cases.
        EXPECT_EQ(40, (valueOf<IQEDatabaseField, LONG>(field.p, &IQEDatabaseField::get_FieldSize)));
        EXPECT_EQ(c.attributes,
                  (valueOf<IQEDatabaseField, LONG>(field.p, &IQEDatabaseField::get_Attributes)));
        EXPECT_EQ(c.precision,
                  (valueOf<IQEDatabaseField, LONG>(field.p, &IQEDatabaseField::get_Precision)));
        EXPECT_EQ(c.id, textOf(field.p, &IQEDatabaseField::get_Id));
        EXPECT_EQ(c.onServer, (valueOf<IQEDatabaseField, VARIANT_BOOL>(
                                  field.p, &IQEDatabaseField::get_CanBeProcessedOnServer)));
        EXPECT_EQ(c.lineage, (valueOf<IQEDatabaseField, ULONG>(
                                 field.p, &IQEDatabaseField::get_FieldLineage)));

        CComPtr<IQEIndex> index = loaded<IQEIndex>(loader, 6);
        ASSERT_TRUE(index);
        EXPECT_TRUE(zxtest::isOffline(index));
        EXPECT_EQ(VARIANT_TRUE, (valueOf<IQEIndex, VARIANT_BOOL>(index.p,
                                                                 &IQEIndex::get_IsPrimaryKey)));
        CComPtr<IQEFields> keys;
        ASSERT_EQ(S_OK, index->get_Fields(&keys));
        ASSERT_EQ(2, (valueOf<IQEFields, LONG>(keys.p, &IQEFields::get_Count)));
        CComPtr<IQEField> firstKey;
        ASSERT_EQ(S_OK, keys->get_Item(CComVariant(int32_t(0)), &firstKey));
        EXPECT_EQ(u"b", textOf(firstKey.p, &IQEField::get_Name)) << "in index order";
    }
}

TEST_F(SessionRecordsTest, ExpressionFieldVersionsLoadWhatTheyHold) {
    struct Case {
        uint16_t version;
        LONG attributes;
        const char16_t* id;
    };
    // 2304 lacks attributes, precision and id; 2307 is the version that completes them.
    for (const Case c : {Case{2304, 0, u""}, Case{2307, 4, u"expression-id"}}) {
        SCOPED_TRACE(c.version);
        session_ = newSession();
        const Writer tables = [](QERecordArchiveBase& a) {
            collection(a, kQETagTables, tableRecord(3, 2309));
        };
        const Writer expressions = [&](QERecordArchiveBase& a) {
            collection(a, kQETagExpressionFields, [&](QERecordArchiveBase& b) {
                b.beginRecord(kQETagExpressionField, 7, c.version);
                text(b, u"Name", u"twice");
                text(b, u"ExpressionText", u"x * 2");
                b.writeEnum(u"DataType", QENumberValue, nullptr);
                b.writeUInt32(u"FieldSize", 8);
                b.writeBool(u"IsParsed", true);
                // Names the table by id 3. The record of that table stands earlier in the
                // connection, as the tables are written before the expression fields.
                b.beginCollection(kQETagTables, 1, 2304);
                b.writeUInt32(u"Table", 3);
                b.endCollection();
                if (c.version >= 2305)
                    b.writeInt32(u"Attributes", 4);
                if (c.version >= 2306)
                    b.writeInt32(u"Precision", 1);
                if (c.version >= 2307)
                    text(b, u"Id", u"expression-id");
                b.endRecord();
            });
        };
        CComPtr<IQESessionLoader> loader =
            load(sessionOf(connectionRecord(2, 2306, {}, tables, expressions)));
        CComPtr<IQEExpressionField> field = loaded<IQEExpressionField>(loader, 7);
        ASSERT_TRUE(field);
        EXPECT_TRUE(zxtest::isOffline(field));
        EXPECT_EQ(u"x * 2", textOf(field.p, &IQEExpressionField::get_ExpressionText));
        EXPECT_EQ(c.attributes, (valueOf<IQEExpressionField, LONG>(
                                    field.p, &IQEExpressionField::get_Attributes)));
        EXPECT_EQ(c.id, textOf(field.p, &IQEExpressionField::get_Id));
        EXPECT_EQ(VARIANT_TRUE, (valueOf<IQEExpressionField, VARIANT_BOOL>(
                                    field.p, &IQEExpressionField::get_IsParsed)));
        CComPtr<IQETables> tablesOfField;
        ASSERT_EQ(S_OK, field->get_Tables(&tablesOfField));
        CComPtr<IQETable> table;
        ASSERT_EQ(S_OK, tablesOfField->get_Item(CComVariant(int32_t(0)), &table));
        // The reference must lead to the very table object loaded under id 3, not to a copy with
        // the same contents.
        EXPECT_TRUE(CComPtr<IQETable>(table).IsEqualObject(loaded<IQETable>(loader, 3)));
        CComPtr<IQEFields> fieldsOfConnection;
        CComPtr<IQEConnection> connection = loaded<IQEConnection>(loader, 2);
        ASSERT_EQ(S_OK, connection->get_ExpressionFields(&fieldsOfConnection));
        // The field is also listed by its connection, and not only found by its id.
        EXPECT_EQ(1, (valueOf<IQEFields, LONG>(fieldsOfConnection.p, &IQEFields::get_Count)));
    }
}

TEST_F(SessionRecordsTest, ConnectionParameterVersionsLoadWithTheirDefaults) {
    struct Case {
        uint16_t version;
        LONG attributes;
        const char16_t* id;
        const char16_t* editMask;
        VARIANT_BOOL allowCustom;
        QEParameterSortOrderEnum sortOrder;
    };
    // The middle case has the attributes and the id but still the defaults for the mask, the
    // custom values and the sort order, which arrive together in 2309.
    for (const Case c :
         {Case{2304, 0, u"", u"", VARIANT_TRUE, QEParameterNoSort},
          Case{2308, 5, u"parameter-id", u"", VARIANT_TRUE, QEParameterNoSort},
          Case{2309, 5, u"parameter-id", u"mask", VARIANT_FALSE, QEParameterSortOrderEnum(1)}}) {
        SCOPED_TRACE(c.version);
        session_ = newSession();
        const Writer parameters = [&](QERecordArchiveBase& a) {
            collection(a, kQETagConnectionParameters, parameterRecord(8, c.version, u"p"));
        };
        // The connection has to be 2306, because older connection records have no place for
        // parameters.
        CComPtr<IQESessionLoader> loader =
            load(sessionOf(connectionRecord(2, 2306, {}, {}, {}, parameters)));
        CComPtr<IQEParameter> parameter = loaded<IQEParameter>(loader, 8);
        ASSERT_TRUE(parameter);
        EXPECT_TRUE(zxtest::isOffline(parameter));
        EXPECT_EQ(u"p", textOf(parameter.p, &IQEParameter::get_Name));
        EXPECT_EQ(c.attributes,
                  (valueOf<IQEParameter, LONG>(parameter.p, &IQEParameter::get_Attributes)));
        EXPECT_EQ(c.id, textOf(parameter.p, &IQEParameter::get_Id));
        EXPECT_EQ(c.editMask, textOf(parameter.p, &IQEParameter::get_EditMask));
        EXPECT_EQ(c.allowCustom, (valueOf<IQEParameter, VARIANT_BOOL>(
                                     parameter.p, &IQEParameter::get_AllowCustomCurrentValues)));
        EXPECT_EQ(c.sortOrder, (valueOf<IQEParameter, QEParameterSortOrderEnum>(
                                   parameter.p, &IQEParameter::get_DefaultValueSortOrder)));
        CComVariant defaultValue;
        ASSERT_EQ(S_OK, parameter->get_DefaultValue(&defaultValue));
        // Stops the test unless the variant holds text, since the next line reads its string
        // member.
        ASSERT_EQ(VT_BSTR, defaultValue.vt);
        EXPECT_EQ(u"default", std::u16string(defaultValue.bstrVal));
    }
}

TEST_F(SessionRecordsTest, LogonPropertiesOfTheSavingProgramAreDropped) {
    // Five properties go in and three are expected. The two names of the saving program are
    // dropped when they match exactly; the same name in lower case is kept, so the comparison
    // minds the case.
    const Writer logon = [](QERecordArchiveBase& a) {
        collection(a, kQETagLogonProperties, propertyRecord(10, 2305, u"Use Saved Properties", 0),
                   propertyRecord(11, 2305, u"Refreshed From Repository", 0),
                   propertyRecord(12, 2305, u"use saved properties", 0),
                   propertyRecord(13, 2304, u"Options kept", 34),
                   propertyRecord(14, 2305, u"pwd", 0, CComVariant(u"loaded secret")));
    };
    CComPtr<IQESessionLoader> loader = load(sessionOf(connectionRecord(2, 2306, logon)));
    CComPtr<IQEConnection> connection = loaded<IQEConnection>(loader, 2);
    ASSERT_TRUE(connection);
    CComPtr<IQEProperties> properties;
    ASSERT_EQ(S_OK, connection->get_LogonProperties(&properties));
    ASSERT_EQ(3, (valueOf<IQEProperties, LONG>(properties.p, &IQEProperties::get_Count)));
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < 3; ++i) {
        CComPtr<IQEProperty> property;
        ASSERT_EQ(S_OK, properties->get_Item(CComVariant(i), &property));
        names.push_back(textOf(property.p, &IQEProperty::get_Name));
    }
    // The kept properties close up without gaps, so "Options kept" is at position 1 and "pwd" at
    // 2, which the lookups below rely on.
    EXPECT_EQ((std::vector<std::u16string>{u"use saved properties", u"Options kept", u"pwd"}),
              names);
    CComPtr<IQEProperty> options;
    ASSERT_EQ(S_OK, properties->get_Item(CComVariant(int32_t(1)), &options));
    EXPECT_EQ(34, (valueOf<IQEProperty, LONG>(options.p, &IQEProperty::get_Attributes)))
        << "a 2304 record keeps its attributes in \"Options\"";
    CComPtr<IQEProperty> password;
    ASSERT_EQ(S_OK, properties->get_Item(CComVariant(int32_t(2)), &password));
    // The record was written with attributes 0, so the password attribute must have been added
    // while loading.
    EXPECT_NE(0, (valueOf<IQEProperty, LONG>(password.p, &IQEProperty::get_Attributes) &
                  QEPropAttribute_Password));
    CComVariant hidden;
    EXPECT_EQ(HRESULT(0x80049007), password->get_Value(&hidden));
    CComVariant kept;
    // The property refuses to show its value, so the session class behind the interface is asked
    // for what it holds.
    EXPECT_EQ(S_OK, static_cast<CQESession*>(session_.p)->getPasswordPropertyValue(password, &kept));
    EXPECT_EQ(VT_EMPTY, kept.vt) << "a loaded password keeps no value";
}

// A connection (id 2) with one table (3) of two fields, "a" (4) and "b" (5).
void connections(QERecordArchiveBase& a) {
    // Together with the session this takes the ids 1 to 5, so tests that use it number their own
    // records from 6.
    const Writer fields = [](QERecordArchiveBase& b) {
        collection(b, kQETagFields, fieldRecord(4, 2309, u"a"), fieldRecord(5, 2309, u"b"));
    };
    const Writer tables = [&](QERecordArchiveBase& b) {
        collection(b, kQETagTables, tableRecord(3, 2309, fields));
    };
    collection(a, kQETagConnections, connectionRecord(2, 2306, {}, tables));
}

// A version-2304 link keeps the default enforcement; an id that names no loaded object leaves
// its side empty; a record of another kind among the links fails the load.
TEST_F(SessionRecordsTest, LinkRecordsLoadWithTheirFields) {
    // The second link starts at field 5 and ends at 99, an id that no record has.
    const Writer links = [](QERecordArchiveBase& a) {
        collection(a, kQETagLinks, linkRecord(6, 2304, 4, 5), linkRecord(7, 2305, 5, 99));
    };
    CComPtr<IQESessionLoader> loader = load(sessionRecord(connections, links));
    CComPtr<IQELink> old = loaded<IQELink>(loader, 6);
    CComPtr<IQELink> dangling = loaded<IQELink>(loader, 7);
    ASSERT_TRUE(old && dangling);
    EXPECT_TRUE(zxtest::isOffline(old));
    struct Case {
        // A borrowed pointer: the smart pointers above hold the links for as long as the loop
        // runs.
        IQELink* link;
        const char16_t* from;
        const char16_t* to;
        QETableJoinEnforcedEnum enforced;
    };
    for (const Case& c : {Case{old.p, u"a", u"b", QETableJoinEnforcedNotEnforced},
                          Case{dangling.p, u"b", nullptr, QETableJoinEnforcedTo}}) {
        CComPtr<IQEField> from, to;
        ASSERT_EQ(S_OK, c.link->get_FromField(&from));
        EXPECT_EQ(c.from, textOf(from.p, &IQEField::get_Name));
        // A null name marks the side that must be empty. It is checked through the failing getter,
        // as there is no field to ask for a name.
        if (c.to) {
            ASSERT_EQ(S_OK, c.link->get_ToField(&to));
            EXPECT_EQ(c.to, textOf(to.p, &IQEField::get_Name));
        } else {
            EXPECT_EQ(E_FAIL, c.link->get_ToField(&to)) << "id 99 names no object";
        }
        EXPECT_EQ(QELessThanLink, (valueOf<IQELink, QELinkOperatorEnum>(
                                      c.link, &IQELink::get_LinkOperator)));
        EXPECT_EQ(QERightOuterJoin,
                  (valueOf<IQELink, QEJoinTypeEnum>(c.link, &IQELink::get_JoinType)));
        EXPECT_EQ(c.enforced, (valueOf<IQELink, QETableJoinEnforcedEnum>(
                                  c.link, &IQELink::get_EnforceJoin)));
    }

    // The refused load gets a session of its own, apart from the links loaded above.
    session_ = newSession();
    const Writer foreign = [](QERecordArchiveBase& a) {
        collection(a, kQETagLinks, fieldRecord(6, 2309, u"not a link"));
    };
    load(sessionRecord(connections, foreign), E_FAIL);
}

// A version-2304 summary field loads with an empty id, a newer one with its id; a summary over
// a summary finds the one before it; an operation outside the ten fails the load.
TEST_F(SessionRecordsTest, SummaryFieldRecordsLoadWithTheirOperations) {
    // The second summary refers to the first by id 6, which stands before it in the same
    // collection.
    const Writer summaries = [](QERecordArchiveBase& a) {
        collection(a, kQETagSummaryFields, summaryRecord(6, 2304, QESummaryOp_Max, 4),
                   summaryRecord(7, 2305, QESummaryOp_Count, 6));
    };
    CComPtr<IQESessionLoader> loader = load(sessionRecord(connections, {}, summaries));
    CComPtr<IQESummaryField> old = loaded<IQESummaryField>(loader, 6);
    CComPtr<IQESummaryField> over = loaded<IQESummaryField>(loader, 7);
    ASSERT_TRUE(old && over);
    EXPECT_TRUE(zxtest::isOffline(old));
    EXPECT_EQ(u"", textOf(old.p, &IQESummaryField::get_Id));
    EXPECT_EQ(u"summary-id", textOf(over.p, &IQESummaryField::get_Id));
    EXPECT_EQ(QESummaryOp_Max, (valueOf<IQESummaryField, QESummaryOpTypeEnum>(
                                   old.p, &IQESummaryField::get_SummaryOperation)));
    CComPtr<IQEField> summarized;
    ASSERT_EQ(S_OK, old->get_SummarizedField(&summarized));
    EXPECT_EQ(u"a", textOf(summarized.p, &IQEField::get_Name));
    // Empties the pointer before its address is passed again: CComPtr expects to be null there,
    // and the old reference would otherwise be lost.
    summarized.Release();
    ASSERT_EQ(S_OK, over->get_SummarizedField(&summarized));
    // The summary over a summary must lead to the object loaded as 6 itself.
    EXPECT_TRUE(summarized.IsEqualObject(old));

    // The numbers just below and just above the valid ones, and a negative one.
    for (const int32_t operation : {0, 11, -1}) {
        SCOPED_TRACE(operation);
        session_ = newSession();
        const Writer refused = [=](QERecordArchiveBase& a) {
            collection(a, kQETagSummaryFields, summaryRecord(6, 2305, operation, 4));
        };
        load(sessionRecord(connections, {}, refused), E_INVALIDARG);
    }
}

// A version-2304 query info loads without TopN settings, a 2305 one with them (an empty TopN
// record of 2305 with the defaults of a new setting); the rest loads alike.
TEST_F(SessionRecordsTest, QueryInfoVersionsLoadWhatTheyHold) {
    struct Case {
        uint16_t version;
        uint16_t topNVersion;
        LONG settings;
        LONG number;
    };
    // The third case has a setting record without items, so its number to do is the default of -1
    // and not the 2 that a 2306 setting saves.
    for (const Case c : {Case{2304, 2306, 0, 0}, Case{2305, 2306, 1, 2}, Case{2305, 2305, 1, -1}}) {
        // Puts both versions into one number: 2304 and 2306 show as 23042306.
        SCOPED_TRACE(c.version * 10000 + c.topNVersion);
        session_ = newSession();
        const Writer queries = [&](QERecordArchiveBase& a) {
            collection(a, kQETagQueryInfos, queryRecord(6, c.version, {}, c.topNVersion));
        };
        CComPtr<IQESessionLoader> loader = load(sessionRecord(connections, {}, {}, queries));
        CComPtr<IQEQueryInfo> query = loaded<IQEQueryInfo>(loader, 6);
        ASSERT_TRUE(query);
        EXPECT_TRUE(zxtest::isOffline(query));
        CComPtr<IQEFields> required;
        ASSERT_EQ(S_OK, query->get_RequiredFields(&required));
        EXPECT_EQ(1, (valueOf<IQEFields, LONG>(required.p, &IQEFields::get_Count)));
        EXPECT_EQ(VARIANT_TRUE, (valueOf<IQEQueryInfo, VARIANT_BOOL>(
                                    query.p, &IQEQueryInfo::get_SelectDistinctRecords)));
        CComPtr<IQERangeInfoNode> tree;
        EXPECT_EQ(E_FAIL, query->get_RangeInfo(&tree)) << "no selection";
        // The failed call above raised an error; it is taken here so that it does not remain for a
        // later check.
        zxtest::takeRaised();
        CComPtr<IQEQueryOptions> options;
        ASSERT_EQ(S_OK, query->get_QueryOptions(&options));
        CComPtr<IQEQueryModifications> modifications;
        ASSERT_EQ(S_OK, options->get_SQLModifications(&modifications));
        // The modifications sit two records deep inside the query options, so a right text here
        // shows that the nested records were read in step.
        EXPECT_EQ(u"WhereSuffix",
                  textOf(modifications.p, &IQEQueryModifications::get_WhereSuffix));
        CComPtr<IQETopNInfos> settings;
        ASSERT_EQ(S_OK, query->get_TopNInfos(&settings));
        ASSERT_EQ(c.settings, (valueOf<IQETopNInfos, LONG>(settings.p, &IQETopNInfos::get_Count)));
        if (c.settings > 0) {
            CComPtr<IQETopNInfo> setting;
            ASSERT_EQ(S_OK, settings->get_Item(0, &setting));
            EXPECT_EQ(c.number, (valueOf<IQETopNInfo, LONG>(setting.p, &IQETopNInfo::get_NumberToDo)));
        }
    }
}

// A loader reads a query info record as far as the record's version says and skips the rest:
// a record of 2304 holding the TopN settings of 2305 (what a loader that stops after the query
// options meets in a 2305 record) loads without them, a record newer than the loader with
// values after its TopN settings loads with them; the query info after each loads whole.
TEST_F(SessionRecordsTest, AQueryInfoLoadsAsFarAsItsVersionAndSkipsTheRest) {
    struct Case {
        uint16_t version;
        LONG settings;
    };
    for (const Case c : {Case{2304, 0}, Case{2307, 1}}) {
        SCOPED_TRACE(c.version);
        session_ = newSession();
        const Writer queries = [&](QERecordArchiveBase& a) {
            // The second query is an ordinary one and serves as the probe: had the loader stopped
            // at the wrong place in the first record, the second would not load whole.
            collection(a, kQETagQueryInfos, queryRecord(6, c.version, {}, 2306, true),
                       queryRecord(7, 2305));
        };
        CComPtr<IQESessionLoader> loader = load(sessionRecord(connections, {}, {}, queries));
        for (const LONG id : {6, 7}) {
            SCOPED_TRACE(id);
            CComPtr<IQEQueryInfo> query = loaded<IQEQueryInfo>(loader, id);
            ASSERT_TRUE(query);
            CComPtr<IQEFields> required;
            ASSERT_EQ(S_OK, query->get_RequiredFields(&required));
            EXPECT_EQ(1, (valueOf<IQEFields, LONG>(required.p, &IQEFields::get_Count)));
            CComPtr<IQEQueryOptions> options;
            ASSERT_EQ(S_OK, query->get_QueryOptions(&options));
            EXPECT_EQ(VARIANT_TRUE, (valueOf<IQEQueryOptions, VARIANT_BOOL>(
                                        options.p, &IQEQueryOptions::get_CaseSensitive)));
            CComPtr<IQETopNInfos> settings;
            ASSERT_EQ(S_OK, query->get_TopNInfos(&settings));
            const LONG count = valueOf<IQETopNInfos, LONG>(settings.p, &IQETopNInfos::get_Count);
            // Only the first query depends on the case; the one with id 7 is a 2305 record and has
            // one setting each time.
            EXPECT_EQ(id == 6 ? c.settings : 1, count);
            if (count > 0) {
                CComPtr<IQETopNInfo> setting;
                ASSERT_EQ(S_OK, settings->get_Item(0, &setting));
                EXPECT_EQ(2, (valueOf<IQETopNInfo, LONG>(setting.p,
                                                         &IQETopNInfo::get_NumberToDo)));
            }
        }
    }
}

// A record of another kind where a query info stands fails with E_FAIL; a selection node of
// type 0 or 4 with E_UNEXPECTED; a reference to no loaded field with E_UNEXPECTED. A query
// info that fails is not handed out.
TEST_F(SessionRecordsTest, DamagedQueryInfosFailTheLoad) {
    // Makes a selection root with the given type and no children, so the type is the one thing the
    // loader can object to.
    const auto nodeOfType = [](int32_t type) {
        return Writer([=](QERecordArchiveBase& a) {
            a.beginRecord(kQETagRangeInfoNode, 0, 2304);
            a.writeEnum(u"NodeType", type, nullptr);
            emptyCollection(a, kQETagRangeInfoNodes);
            a.endRecord();
        });
    };
    struct Case {
        const char* name;
        Writer query;
        HRESULT expected;
    };
    // The link in the first row refers to fields that exist, so it fails for its kind and not for
    // its references.
    const Case cases[] = {
        {"a link record", linkRecord(6, 2305, 4, 5), E_FAIL},
        {"node type 0", queryRecord(6, 2305, nodeOfType(0)), E_UNEXPECTED},
        {"node type 4", queryRecord(6, 2305, nodeOfType(4)), E_UNEXPECTED},
        {"an unknown field", [](QERecordArchiveBase& a) {
             // The query's field id 4 names nothing without the connection.
             queryRecord(6, 2305)(a);
         }, E_UNEXPECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_ = newSession();
        const Writer queries = [&](QERecordArchiveBase& a) {
            collection(a, kQETagQueryInfos, c.query);
        };
        // The row's name decides whether the session gets a connection, so renaming the row has to
        // be done here too. Otherwise field 4 would exist and the query would load.
        const bool withConnection = std::string_view(c.name) != "an unknown field";
        const Writer noConnections = [](QERecordArchiveBase& a) {
            emptyCollection(a, kQETagConnections);
        };
        // The function is wrapped in a Writer because both branches of the conditional need a
        // common type.
        load(sessionRecord(withConnection ? Writer(connections) : noConnections, {}, {}, queries),
             c.expected);
    }
}

TEST_F(SessionRecordsTest, DamagedAndForeignDataFailTheLoad) {
    const SavedBytes good = sessionOf(connectionRecord(2, 2306), connectionRecord(3, 2306));
    struct Case {
        const char* name;
        SavedBytes bytes;
        HRESULT expected;
    };
    // Keeps the first half of a good session, so the data ends before the records are complete.
    SavedBytes truncated(good.begin(), good.begin() + ptrdiff_t(good.size() / 2));
    // The second connection's tag becomes a table's.
    SavedBytes foreign = sessionOf(connectionRecord(2, 2306), tableRecord(3, 2309));
    // A session without connections, which would be a plain empty session but for the tag changed
    // on the next line.
    SavedBytes notSession = sessionOf();
    notSession[1] = 0x03; // the session record tagged "Table"
    const Case cases[] = {
        {"truncated", truncated, HRESULT(0x80049200)},
        {"a table among the connections", foreign, E_UNEXPECTED},
        {"not a session", notSession, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_ = newSession();
        HRESULT hr = S_OK;
        // Calls loadBytes directly and not load(), because the exact result is compared for some
        // rows only and the raised error is looked at separately.
        CComPtr<IQESessionLoader> loader =
            zxtest::loadBytes(session_, c.bytes, QESaveFormat_Tslv, Destination::Stream, &hr);
        EXPECT_NE(S_OK, hr);
        // The truncated data only has to fail; the other two rows have to fail with exactly the
        // code they name.
        if (c.expected != HRESULT(0x80049200)) {
            EXPECT_EQ(c.expected, hr);
        }
        // A record of another tag fails without a message of its own.
        EXPECT_EQ(c.expected != E_FAIL, zxtest::takeRaised().present) << "raised for the session";
        // After a failure the loader itself is still there but has no objects to give out.
        CComPtr<IQEObjects> objects;
        EXPECT_EQ(E_FAIL, loader->get_PersistedObjects(&objects)) << "back to idle";
    }
    // A load that fails on the second connection keeps the first.
    session_ = newSession();
    HRESULT hr = S_OK;
    // These bytes hold a good connection before the table that fails the load. The list must be
    // empty afterwards, so the connection read first is not left in the session.
    zxtest::loadBytes(session_, foreign, QESaveFormat_Tslv, Destination::Stream, &hr);
    CComPtr<IQEConnections> list;
    ASSERT_EQ(S_OK, session_->get_Connections(&list));
    EXPECT_EQ(0, (valueOf<IQEConnections, LONG>(list.p, &IQEConnections::get_Count)))
        << "the loader's state went with the failure, and the first connection with it";
}

// Property children nested as deep as the archive lets a writer nest them load back (the reader
// has the same bound of open records, which keeps the recursion of loading within the stack).
TEST_F(SessionRecordsTest, PropertiesNestedToTheArchivesBoundLoad) {
    // One level checks the plain case, 300 the deep one; both must load in full.
    for (const int depth : {1, 300}) {
        SCOPED_TRACE(depth);
        session_ = newSession();
        // A property whose child has a child ..., its value alternatives within alternatives.
        std::function<void(QERecordArchiveBase&, int)> nested = [&](QERecordArchiveBase& a,
                                                                    int level) {
            // The record stays open while its child is written, so open records pile up with the
            // depth: at 300 there are 301 property records open at the innermost level.
            a.beginRecord(kQETagProperty, 0, 2305);
            text(a, u"Name", u"n");
            text(a, u"LocalizedName", u"");
            text(a, u"Description", u"");
            a.beginRecord(kQETagValue, 0, 2304);
            a.beginRecord(kQETagSingleValue, 0, 2304);
            a.writeVariant(u"Value", CComVariant(), nullptr);
            a.endRecord();
            a.endRecord();
            a.writeEnum(u"DataType", QEUnknownValue, nullptr);
            a.writeInt32(u"Attributes", 0);
            // The count has to match what follows: 1 while there is a level left, 0 at level 0,
            // where the recursion ends.
            a.beginCollection(kQETagProperties, level > 0 ? 1 : 0, 2304);
            if (level > 0)
                nested(a, level - 1);
            a.endCollection();
            a.endRecord();
        };
        const Writer logon = [&](QERecordArchiveBase& a) {
            // Written by hand because nested() also takes the level and so does not fit
            // collection().
            a.beginCollection(kQETagLogonProperties, 1, 2304);
            nested(a, depth);
            a.endCollection();
        };
        CComPtr<IQESessionLoader> loader = load(sessionOf(connectionRecord(2, 2306, logon)));
        CComPtr<IQEObjects> objects;
        ASSERT_EQ(S_OK, loader->get_PersistedObjects(&objects));
        LONG count = 0;
        ASSERT_EQ(S_OK, objects->get_Count(&count));
        // A depth of 1 gives two properties, the outer and its child, and with the session and the
        // connection 4 objects; a depth of 300 gives 303. The properties were all written with id
        // 0, yet each counts as an object of its own.
        EXPECT_EQ(depth + 3, count) << "the session, the connection and every property";
    }
}

} // namespace
