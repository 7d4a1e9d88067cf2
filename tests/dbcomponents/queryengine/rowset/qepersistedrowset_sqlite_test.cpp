// Saved rowset data: Encapsulate of rowsets of the sample database in the binary archive with
// every combination of its layers and in XML, to a file, an IStream and memory, and the rowsets
// IQESession::LoadRowset makes of it: the same column descriptions and the same values as the
// original rowset and as the query written by hand in SQL, read forward only, with their events;
// the records the writer produces; and damaged data failing cleanly.
#include "driverrowsettesting.h"
#include "fetchingrowset.h"

#include "../persist/archivetesting.h"
#include "memoryistream.h"
#include "qeexception.h"
#include "qepersisterrors.h"
#include "qerecordarchivebase.h"
#include "qerowsetdataformat.h"
#include "qesavehelper.h"
#include "qetypelibenums.h"
#include "tempfolder.h"

#include "atl/comobject.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqefield.h"
#include "iqesessionsaver.h"
#include "iqetable.h"
#include "win/safearray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace zxtest;
using sqlitetest::handRows;
using sqlitetest::Rows;

// The code a loaded rowset answers when the next record is not the one its place in the data calls
// for. HandWrittenDataTest expects the same code, and the same message text, from the binary
// layers as from XML.
constexpr HRESULT kInvalidFormat = ZX_HR(0x80049206u);
// Answered by a move from a rowset that is already at its end. The move that first reaches the end
// still succeeds, so reading code stops on EOF and gets this code only when it moves once more.
constexpr HRESULT kPastEnd = ZX_HR(0x80049011u);
constexpr HRESULT kCannotMoveBackward = ZX_HR(0x80049019u);

// The rows of saved data, written to one of the three destinations.
enum class Where { File, Stream, Memory };

const char* nameOf(Where where) {
    switch (where) {
    case Where::File:
        return "File";
    case Where::Stream:
        return "Stream";
    case Where::Memory:
        return "Memory";
    }
    // Reached only by a value outside the enumeration; each named destination has returned before.
    return "?";
}

// A column's description as the saved data carries it.
struct ColumnInfo {
    std::u16string name;
    std::u16string description;
    int32_t dataType = 0;
    int32_t fieldSize = 0;
    int32_t attributes = 0;
    int32_t precision = 0;
    // Compares the fields member by member, so that EXPECT_EQ can compare whole column lists
    // before saving and after loading. A field added here is compared too, and columnInfos then
    // has to fill it.
    bool operator==(const ColumnInfo&) const = default;
};

// Googletest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of ColumnInfo. Without it a failed comparison would print the object's bytes in place of its
// fields.
void PrintTo(const ColumnInfo& info, std::ostream* out) {
    *out << utf8Of(info.name) << " type " << info.dataType << " size " << info.fieldSize
         << " attributes " << info.attributes << " precision " << info.precision;
}

// A record archive that writes each operation as a line, so that the sequence of records a
// writer produces can be compared as a whole.
class RecordingArchive final : public QERecordArchiveBase {
public:
    RecordingArchive() : QERecordArchiveBase(true) {}

    // Filled in the order of the writer's calls; recordsOf hands it out once the writer has
    // returned.
    std::vector<std::string> lines;

    uint32_t getFormat() override { return 1; }
    // The name and number of the tag, the id and the version all enter the line, so a change of
    // any one of them breaks the comparison. A row's record, for example, becomes "record Row 20
    // id 0 v2304".
    void beginRecord(const QEPersistTag& tag, uint32_t id, uint16_t version) override {
        add("record " + utf8Of(tag.name) + " " + std::to_string(tag.id) + " id " +
            std::to_string(id) + " v" + std::to_string(version));
    }
    void endRecord() override { add("end record"); }
    void beginCollection(const QEPersistTag& tag, uint32_t count, uint16_t version) override {
        add("collection " + utf8Of(tag.name) + " " + std::to_string(tag.id) + " count " +
            std::to_string(count) + " v" + std::to_string(version));
    }
    void endCollection() override { add("end collection"); }
    // Only the name and the length are kept; a difference in the content of the bytes would not
    // show in the lines.
    void writeBytes(std::u16string_view name, const BYTE*, uint32_t count) override {
        add("bytes " + utf8Of(name) + " " + std::to_string(count));
    }
    // The suffix " with ids" marks a value written with an object-to-id mapping. The lines
    // expected for column values lack it, so a writer that passed a mapping for them would fail
    // the comparison.
    void writeVariant(std::u16string_view name, const VARIANT& value,
                      IGetIdForObject* ids) override {
        add("variant " + utf8Of(name) + "=" + rowText(value) + (ids ? " with ids" : ""));
    }
    void writeBool(std::u16string_view name, bool value) override {
        add("bool " + utf8Of(name) + "=" + (value ? "true" : "false"));
    }
    // The numeric kinds that rowset data does not use leave out their value. schemaLines and
    // dataLines expect none of them, so the name alone is enough to make such a line stand out as
    // a difference.
    void writeDouble(std::u16string_view name, double) override { add("double " + utf8Of(name)); }
    void writeInt64(std::u16string_view name, int64_t) override { add("int64 " + utf8Of(name)); }
    void writeUInt32(std::u16string_view name, uint32_t) override { add("uint32 " + utf8Of(name)); }
    void writeInt32(std::u16string_view name, int32_t value) override {
        add("int32 " + utf8Of(name) + "=" + std::to_string(value));
    }
    void writeUInt16(std::u16string_view name, uint16_t) override { add("uint16 " + utf8Of(name)); }
    void writeInt16(std::u16string_view name, int16_t) override { add("int16 " + utf8Of(name)); }
    void writeUInt8(std::u16string_view name, uint8_t) override { add("uint8 " + utf8Of(name)); }
    void writeInt8(std::u16string_view name, int8_t) override { add("int8 " + utf8Of(name)); }
    void writeString(std::u16string_view name, const NQLib500::SWCharString& value) override {
        add("string " + utf8Of(name) + "=" + utf8Of(value.view()));
    }
    // The number is recorded and the map of names ignored, so that the line can be compared with
    // the dataType that columnInfos read from the field.
    void writeEnum(std::u16string_view name, int32_t value, const QEEnumValueToNameMap*) override {
        add("enum " + utf8Of(name) + "=" + std::to_string(value));
    }
    // The recorder takes writes only. Each read operation throws, so a writer that tried to read
    // back from its archive would end in an error instead of going on with unset values.
    void readRecord(QEPersistTag&, uint32_t&, uint16_t&) override { refuse(); }
    void endReadRecord() override { refuse(); }
    uint32_t readCollection(const QEPersistTag&) override { refuse(); }
    void endReadCollection() override { refuse(); }
    void readBytes(std::u16string_view, std::unique_ptr<BYTE[]>&, uint32_t&) override { refuse(); }
    void readVariant(std::u16string_view, VARIANT&, IGetObjectForId*) override { refuse(); }
    void readBool(std::u16string_view, bool&) override { refuse(); }
    void readDouble(std::u16string_view, double&) override { refuse(); }
    void readInt64(std::u16string_view, int64_t&) override { refuse(); }
    void readUInt32(std::u16string_view, uint32_t&) override { refuse(); }
    void readInt32(std::u16string_view, int32_t&) override { refuse(); }
    void readUInt16(std::u16string_view, uint16_t&) override { refuse(); }
    void readInt16(std::u16string_view, int16_t&) override { refuse(); }
    void readUInt8(std::u16string_view, uint8_t&) override { refuse(); }
    void readInt8(std::u16string_view, int8_t&) override { refuse(); }
    void readString(std::u16string_view, NQLib500::SWCharString&) override { refuse(); }

private:
    void add(std::string line) { lines.push_back(std::move(line)); }
    // The noreturn attribute is what lets readCollection, which has a result type, consist of this
    // call alone. Replacing the throw by a plain return would break that.
    [[noreturn]] static void refuse() { throw QEException(E_UNEXPECTED); }
};

// The records of a rowset's data, as lines: the schema part and the data part.
std::vector<std::string> schemaLines(const std::u16string& rowsetName,
                                     const std::vector<ColumnInfo>& columns) {
    // Tags, ids and versions are spelled out here rather than taken from QERowsetDataFormat, so
    // that a changed constant there shows up as a failed test. The result belongs inside the outer
    // "Rowset" record, which the caller opens and closes.
    std::vector<std::string> lines{"record RowsetInfo 17 id 0 v2304",
                                   "string Name=" + utf8Of(rowsetName),
                                   "collection RowsetColumns 1013 count " +
                                       std::to_string(columns.size()) + " v2304"};
    // The order of the lines is part of the check: name, description, type, size, attributes and
    // precision, each column in a record of its own.
    for (const ColumnInfo& column : columns) {
        lines.push_back("record RowsetColumn 18 id 0 v2304");
        lines.push_back("string Name=" + utf8Of(column.name));
        lines.push_back("string Description=" + utf8Of(column.description));
        lines.push_back("enum DataType=" + std::to_string(column.dataType));
        lines.push_back("int32 FieldSize=" + std::to_string(column.fieldSize));
        lines.push_back("int32 Attributes=" + std::to_string(column.attributes));
        lines.push_back("int32 Precision=" + std::to_string(column.precision));
        lines.push_back("end record");
    }
    lines.push_back("end collection");
    lines.push_back("end record");
    return lines;
}

// No count of rows is written ahead of them; a RowsetDataEnd record in the place of a further Row
// tells the reader that they are over. With no rows the result is five lines: RowsetData,
// RowsetDataEnd, the EOF flag and the two ends.
std::vector<std::string> dataLines(const Rows& rows, bool eof) {
    std::vector<std::string> lines{"record RowsetData 19 id 0 v2304"};
    for (const std::vector<std::string>& row : rows) {
        lines.push_back("record Row 20 id 0 v2304");
        lines.push_back("collection ColumnValues 1014 count " + std::to_string(row.size()) +
                        " v2304");
        for (const std::string& value : row)
            lines.push_back("variant ColumnValue=" + value);
        lines.push_back("end collection");
        lines.push_back("end record");
    }
    lines.push_back("record RowsetDataEnd 21 id 0 v2304");
    lines.push_back(std::string("bool EOF=") + (eof ? "true" : "false"));
    // The first of these two ends closes RowsetDataEnd, the second RowsetData itself.
    lines.push_back("end record");
    lines.push_back("end record");
    return lines;
}

// The common course of the tests is queryRowset, then save, then load, then remainingRows on the
// result. The helpers check each call on the way with EXPECT, so a test goes on after a failed
// step and has to assert that the rowset it got back is there.
class PersistedRowsetTest : public SampleRowsetTest {
protected:
    // A rowset of the query on the sample database, standing on its first row.
    CComPtr<IQERowset> queryRowset(const std::string& sql) {
        CComPtr<IQERowset> rowset = openRowset(sample_, commandQuery(utf16Of(sql)));
        if (rowset) {
            const HRESULT hr = rowset->MoveFirst();
            // This code is not counted as a failure: the tests that query WHERE id < 0 need the
            // rowset even though it has no first row to stand on. The error is taken here so that
            // it is not mistaken for that of a later call.
            if (hr == ZX_HR(0x80049010u))
                takeRaised();
            else
                EXPECT_EQ(S_OK, hr) << utf8Of(takeRaised().message);
        }
        return rowset;
    }

    // Saves the rowset and gives what LoadRowset reads it from: the file name, the stream
    // (back at its start) or the bytes or text saved into memory.
    CComVariant save(IQERowset* rowset, Where where, uint32_t format, uint32_t options = 0,
                     LONG nRows = 0) {
        // Left empty for Memory, which makes Encapsulate deliver the data through its last
        // argument. For a file name or a stream that argument has to stay empty, as the switch
        // below checks.
        CComVariant destination;
        CComPtr<MemoryIStream> stream;
        // Each save of a test to a file uses this one name, so a second save replaces the data of
        // the first. A test that saves in a loop has to be done with the rowset loaded from the
        // file before it saves again.
        const std::u16string path = utf16Of(folder_.file("rowset.saved"));
        if (where == Where::File) {
            destination = path.c_str();
        } else if (where == Where::Stream) {
            // Attach takes over the reference that create gives, without adding one.
            stream.Attach(MemoryIStream::create());
            destination = static_cast<IUnknown*>(stream.p);
        }
        CComVariant memory;
        EXPECT_EQ(S_OK, rowset->Encapsulate(destination, QESaveFormatEnum(format), nRows,
                                            QEEncapsulateRowsetOptionEnum(options), &memory))
            << utf8Of(takeRaised().message);
        switch (where) {
        case Where::File:
            EXPECT_EQ(VT_EMPTY, memory.vt);
            return CComVariant(path.c_str());
        case Where::Stream:
            EXPECT_EQ(VT_EMPTY, memory.vt);
            // Writing left the stream at its end, and LoadRowset reads a stream from where it
            // stands; without this it would find no data.
            stream->position = 0;
            return CComVariant(static_cast<IUnknown*>(stream.p));
        case Where::Memory:
            break;
        }
        if (format & QESaveFormat_Xml) {
            // Text in memory (LoadRowset would take the string for a file name): a stream of
            // its UTF-16 units after a byte-order mark reads it back.
            EXPECT_EQ(VT_BSTR, memory.vt);
            // The EXPECT above does not stop the function, and bstrVal may only be read from a
            // variant that holds a string. The empty variant returned makes the following load
            // fail as well.
            if (memory.vt != VT_BSTR)
                return CComVariant();
            EXPECT_LT(0u, SysStringLen(memory.bstrVal));
            const auto* units = reinterpret_cast<const uint8_t*>(memory.bstrVal);
            std::vector<uint8_t> bytes{0xFF, 0xFE};
            // SysStringLen counts UTF-16 units while the pointer steps in bytes, hence the factor
            // two: a text of 10 units gives 20 bytes, and 22 with the byte-order mark before them.
            bytes.insert(bytes.end(), units, units + SysStringLen(memory.bstrVal) * 2);
            stream.Attach(MemoryIStream::create(bytes));
            return CComVariant(static_cast<IUnknown*>(stream.p));
        }
        // Every binary format comes back as an array of bytes, the one with the Base64 layer too,
        // although its content is text.
        EXPECT_EQ(VT_ARRAY | VT_UI1, memory.vt);
        return memory;
    }

    // Also checks that a rowset is handed out exactly when the call succeeds. The streamed message
    // is evaluated only if the check fails, so after a failure that was expected the raised error
    // has not been taken here.
    CComPtr<IQERowset> load(const VARIANT& source, uint32_t format, HRESULT expected = S_OK) {
        CComPtr<IQERowset> rowset;
        const HRESULT hr = session_->LoadRowset(source, QESaveFormatEnum(format), &rowset);
        EXPECT_EQ(expected, hr) << utf8Of(takeRaised().message);
        EXPECT_EQ(SUCCEEDED(hr), rowset != nullptr);
        return rowset;
    }

    // Describes the columns through their fields, for a driver rowset and a loaded one alike, so
    // that the two lists can be compared directly.
    static std::vector<ColumnInfo> columnInfos(IQERowset* rowset) {
        std::vector<ColumnInfo> infos;
        for (IQERowsetColumn* column : columnList(rowset)) {
            CComPtr<IQEField> field;
            EXPECT_EQ(S_OK, column->get_Field(&field));
            // A column without its field is left out after the failed check above, which leaves
            // the list shorter than the number of columns.
            if (!field)
                continue;
            ColumnInfo info;
            info.name = textOf<IQEField>(field, &IQEField::get_Name);
            info.description = textOf<IQEField>(field, &IQEField::get_Description);
            QEValueTypeEnum type = QEUnknownValue;
            LONG size = 0, attributes = 0, precision = 0;
            EXPECT_EQ(S_OK, field->get_DataType(&type));
            EXPECT_EQ(S_OK, field->get_FieldSize(&size));
            EXPECT_EQ(S_OK, field->get_Attributes(&attributes));
            EXPECT_EQ(S_OK, field->get_Precision(&precision));
            info.dataType = int32_t(type);
            info.fieldSize = int32_t(size);
            info.attributes = int32_t(attributes);
            info.precision = int32_t(precision);
            infos.push_back(info);
        }
        return infos;
    }

    // The values of the current row.
    static std::vector<CComVariant> rowValues(IQERowset* rowset) {
        // Keeps the variants as delivered, type included. Comparing the original with the loaded
        // rowset needs this; asText drops the types for the comparison with SQL.
        std::vector<CComVariant> values;
        for (IQERowsetColumn* column : columnList(rowset)) {
            CComVariant value;
            EXPECT_EQ(S_OK, column->get_Value(&value)) << utf8Of(takeRaised().message);
            values.push_back(value);
        }
        return values;
    }

    // Every row from the current one on, read forward to the end.
    static std::vector<std::vector<CComVariant>> remainingRows(IQERowset* rowset) {
        // Starts at the current row without moving first, so the rowset must stand where the
        // reading is to begin. A rowset just loaded already stands on its first row. Afterwards
        // the rowset is at its end, and an empty one gives no rows because EOF is tested before
        // the first read.
        std::vector<std::vector<CComVariant>> rows;
        VARIANT_BOOL eof = VARIANT_FALSE;
        EXPECT_EQ(S_OK, rowset->get_EOF(&eof));
        while (!eof) {
            rows.push_back(rowValues(rowset));
            // The driver rowset answers S_FALSE when it moves past its last row.
            const HRESULT hr = rowset->MoveNext();
            EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << utf8Of(takeRaised().message);
            EXPECT_EQ(S_OK, rowset->get_EOF(&eof));
        }
        return rows;
    }

    // Gives the values the form of handRows, where a null reads "NULL". Types are lost on the way:
    // an integer 1 and a text "1" look alike here, which is why expectSameRows compares the
    // variants themselves.
    static Rows asText(const std::vector<std::vector<CComVariant>>& rows) {
        Rows text;
        for (const std::vector<CComVariant>& row : rows) {
            std::vector<std::string> line;
            for (const CComVariant& value : row)
                line.push_back(rowText(value));
            text.push_back(line);
        }
        return text;
    }

    static void expectSameRows(const std::vector<std::vector<CComVariant>>& expected,
                               const std::vector<std::vector<CComVariant>>& actual) {
        // A failed ASSERT leaves only this function, not the test that called it. The size checks
        // come first because the loops index both lists by the sizes of the expected one.
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t r = 0; r < expected.size(); ++r) {
            ASSERT_EQ(expected[r].size(), actual[r].size());
            for (size_t c = 0; c < expected[r].size(); ++c)
                EXPECT_TRUE(sameVariant(expected[r][c], actual[r][c]))
                    << "row " << r << " column " << c << ": " << expected[r][c].vt << " "
                    << rowText(expected[r][c]) << " against " << actual[r][c].vt << " "
                    << rowText(actual[r][c]);
        }
    }

    // Calls the writer of the rowset object directly, past Encapsulate and its archives, so that
    // the sequence of records is seen without any encoding. Schema and data are chosen here by two
    // flags instead of the option bits.
    static std::vector<std::string> recordsOf(IQERowset* rowset, bool schema, bool data,
                                              int32_t nRows) {
        RecordingArchive archive;
        EXPECT_EQ(S_OK,
                  objectOf(rowset)->writeRowsetData(archive, schema, data, nRows));
        return archive.lines;
    }

    TempFolder folder_;
};

// ---- The records the writer produces --------------------------------------------------------

constexpr const char* kFiveRows = "SELECT id, name FROM customers WHERE id <= 5 ORDER BY id";

// One call of the writer and what it should give. firstRow and rowCount cut the expected rows out
// of the five of the query, and eof is the flag expected in the closing record; where data is
// false, these three are not used.
struct SequenceCase {
    const char* name;
    bool schema;
    bool data;
    int32_t nRows;
    // Moves made before writing.
    int moves;
    size_t firstRow;
    size_t rowCount;
    bool eof;
};

class RowsetDataRecordsTest : public PersistedRowsetTest,
                              public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(RowsetDataRecordsTest, FollowTheFormat) {
    const SequenceCase& c = GetParam();
    CComPtr<IQERowset> rowset = queryRowset(kFiveRows);
    ASSERT_TRUE(rowset);
    ASSERT_EQ(S_OK, rowset->put_Name(CComBSTR(u"Customers")));
    // The expected descriptions come from the rowset's own fields, so the test is about how they
    // are written, not about what the driver reports. The round trips compare the descriptions
    // after loading.
    const std::vector<ColumnInfo> columns = columnInfos(rowset);
    for (int i = 0; i < c.moves; ++i)
        ASSERT_EQ(S_OK, rowset->MoveNext());
    // Read from the database with plain SQL, independently of the rowset, whose position therefore
    // does not matter here.
    const Rows all = handRows(kFiveRows, ZXSQLITE_SAMPLE_DB);
    std::vector<std::string> expected{"record Rowset 16 id 0 v2304"};
    if (c.schema) {
        const std::vector<std::string> schema = schemaLines(u"Customers", columns);
        expected.insert(expected.end(), schema.begin(), schema.end());
    }
    if (c.data) {
        // For FromTheSecondRow this takes the range from begin + 1 to begin + 1 + 4, the second
        // row to the fifth, which matches the single MoveNext made above.
        const Rows rows(all.begin() + c.firstRow, all.begin() + c.firstRow + c.rowCount);
        const std::vector<std::string> data = dataLines(rows, c.eof);
        expected.insert(expected.end(), data.begin(), data.end());
    }
    // Closes the outer "Rowset" record, which is there whether schema, data or both lie inside it.
    expected.push_back("end record");
    EXPECT_EQ(expected, recordsOf(rowset, c.schema, c.data, c.nRows));
}

// A limit of 0 and one of -1 both write all the rows. TwoOfFive is the case with data whose EOF
// flag is false: the limit of 2 stops the writer while three rows are still to come.
// FromTheSecondRow shows that writing starts at the current row and does not rewind.
INSTANTIATE_TEST_SUITE_P(
    Sample, RowsetDataRecordsTest,
    ::testing::Values(SequenceCase{"SchemaAndData", true, true, 0, 0, 0, 5, true},
                      SequenceCase{"SchemaOnly", true, false, 0, 0, 0, 0, false},
                      SequenceCase{"DataOnly", false, true, 0, 0, 0, 5, true},
                      SequenceCase{"TwoOfFive", true, true, 2, 0, 0, 2, false},
                      SequenceCase{"LimitMinusOneWritesAll", false, true, -1, 0, 0, 5, true},
                      SequenceCase{"FromTheSecondRow", false, true, 0, 1, 1, 4, true}),
    [](const ::testing::TestParamInfo<SequenceCase>& param) {
        // Googletest makes this part of the test's name, so it has to be unique within the suite
        // and free of spaces and punctuation.
        return std::string(param.param.name);
    });

TEST_F(PersistedRowsetTest, AnEmptyResultWritesRowsetDataWithoutRows) {
    CComPtr<IQERowset> rowset = queryRowset("SELECT id, name FROM customers WHERE id < 0");
    ASSERT_TRUE(rowset);
    std::vector<std::string> expected{"record Rowset 16 id 0 v2304"};
    // The data record is written even with nothing to put in it, and its flag is true because the
    // rowset is at its end from the start.
    const std::vector<std::string> data = dataLines({}, true);
    expected.insert(expected.end(), data.begin(), data.end());
    expected.push_back("end record");
    EXPECT_EQ(expected, recordsOf(rowset, false, true, 0));
}

TEST_F(PersistedRowsetTest, EncapsulateWithoutOptionsWritesSchemaAndData) {
    CComPtr<IQERowset> rowset = queryRowset(kFiveRows);
    ASSERT_TRUE(rowset);
    // Options of 0 stand for schema and data together. Loading proves both: without the schema
    // LoadRowset would fail, as DataWithoutItsSchemaCannotBeLoaded shows, and without the data
    // there would be no rows to compare.
    CComPtr<IQERowset> loaded = load(save(rowset, Where::Memory, QESaveFormat_Tslv, 0), 1);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(handRows(kFiveRows, ZXSQLITE_SAMPLE_DB), asText(remainingRows(loaded)));
}

TEST_F(PersistedRowsetTest, EncapsulateOfAClosedRowsetFails) {
    CComPtr<IQERowset> rowset = queryRowset(kFiveRows);
    ASSERT_TRUE(rowset);
    ASSERT_EQ(S_OK, rowset->Close());
    CComVariant memory;
    // Three things are required of the failure: the code, a raised error describing it, and a
    // result variant that is left empty.
    EXPECT_EQ(E_FAIL, rowset->Encapsulate(CComVariant(), QESaveFormat_Tslv, 0,
                                          QEEncapsulateRowsetOptionEnum(0), &memory));
    const Raised raised = takeRaised();
    EXPECT_TRUE(raised.present);
    EXPECT_EQ(VT_EMPTY, memory.vt);
}

// ---- Round trips ------------------------------------------------------------------------------

// Every kind of value the sample database's columns deliver: integers, decimals, dates and
// times, booleans, texts (one with a character outside the BMP), memos, blobs, currency and
// doubles, with their nulls.
// Dates and times come as OLE dates, which the hand-written SQL's texts do not show: those
// queries are compared with the original rowset only.
struct RoundTripQuery {
    const char* sql;
    bool datesAndTimes;
};

// The queries with dates are followed by ones on the same tables without them, so that the other
// kinds of value are compared with plain SQL as well. ORDER BY is needed because the results of
// separate executions are compared row by row. char(128512) takes two UTF-16 units, D83D and DE00,
// so it also tests that surrogate pairs survive.
const RoundTripQuery kRoundTripQueries[] = {
    {"SELECT id, name, city, country, credit_limit, joined, is_active, notes, logo FROM "
     "customers ORDER BY id",
     true},
    {"SELECT id, customer_id, order_date, ship_time, amount, status FROM orders ORDER BY id",
     true},
    {"SELECT id, name, city, credit_limit, is_active, notes, logo FROM customers ORDER BY id",
     false},
    {"SELECT id, amount, status FROM orders ORDER BY id", false},
    {"SELECT id, name, category, price, stock, discontinued FROM products ORDER BY id", false},
    {"SELECT id, name || char(128512) AS label, id * 1.5 AS half FROM customers ORDER BY id",
     false},
};

struct LayerCase {
    const char* name;
    uint32_t format;
};

// Tests pick entries by index: 0 is the plain binary archive, 1 the compressed one, 7 all layers
// at once and 8 XML. A new entry belongs at the end, or those indices have to be changed with it.
// The same value goes to saving and loading, since LoadRowset is told the format by its caller.
const LayerCase kLayers[] = {
    {"Tslv", QESaveFormat_Tslv},
    {"Compressed", QESaveFormat_Tslv | QESaveFormat_CompressData},
    {"Encrypted", QESaveFormat_Tslv | QESaveFormat_EncryptData},
    {"Base64", QESaveFormat_Tslv | QESaveFormat_Base64Encode},
    {"CompressedEncrypted",
     QESaveFormat_Tslv | QESaveFormat_CompressData | QESaveFormat_EncryptData},
    {"CompressedBase64",
     QESaveFormat_Tslv | QESaveFormat_CompressData | QESaveFormat_Base64Encode},
    {"EncryptedBase64", QESaveFormat_Tslv | QESaveFormat_EncryptData | QESaveFormat_Base64Encode},
    {"AllLayers", QESaveFormat_Tslv | QESaveFormat_CompressData | QESaveFormat_EncryptData |
                      QESaveFormat_Base64Encode},
    {"Xml", QESaveFormat_Xml},
};

TEST_F(PersistedRowsetTest, AFailedSaveLeavesTheMemoryResultEmpty) {
    // A rowset whose columns cannot be had.
    CComObject<FetchingRowset>* made = nullptr;
    // CreateInstance gives an object with a reference count of zero; the smart pointer below takes
    // the first reference and so decides how long the object lives.
    ASSERT_EQ(S_OK, CComObject<FetchingRowset>::CreateInstance(&made));
    CComPtr<IQERowset> rowset(made->rowsetFace());
    for (const LayerCase& layers : {kLayers[0], kLayers[7], kLayers[8]}) {
        SCOPED_TRACE(layers.name);
        CComVariant memory;
        // The error met while writing has to come out unchanged through the layers of the archive,
        // and whatever they had already produced must not be handed over as a result.
        EXPECT_EQ(E_NOTIMPL, rowset->Encapsulate(CComVariant(), QESaveFormatEnum(layers.format), 0,
                                                 QEEncapsulateRowsetOptionEnum(0), &memory));
        takeRaised();
        EXPECT_EQ(VT_EMPTY, memory.vt);
    }
}

using RoundTripParam = std::tuple<LayerCase, Where>;

class RoundTripTest : public PersistedRowsetTest,
                      public ::testing::WithParamInterface<RoundTripParam> {};

TEST_P(RoundTripTest, TheLoadedRowsetEqualsTheOriginal) {
    const auto& [layers, where] = GetParam();
    for (const RoundTripQuery& query : kRoundTripQueries) {
        const char* sql = query.sql;
        SCOPED_TRACE(sql);
        CComPtr<IQERowset> original = queryRowset(sql);
        ASSERT_TRUE(original);
        // Gives the saved data a known name, which the loaded rowset has to report further down.
        ASSERT_EQ(S_OK, original->put_Name(CComBSTR(u"Saved")));
        const std::vector<ColumnInfo> columns = columnInfos(original);
        const CComVariant source =
            save(original, where, layers.format, QEEncapsulateRowset_IncludeSchema |
                                                     QEEncapsulateRowset_IncludeData);
        // Read the original again from its first row.
        ASSERT_EQ(S_OK, original->MoveFirst());
        const std::vector<std::vector<CComVariant>> expected = remainingRows(original);

        CComPtr<IQERowset> loaded = load(source, layers.format);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(columns, columnInfos(loaded));
        EXPECT_EQ(u"Saved", textOf<IQERowset>(loaded, &IQERowset::get_Name));
        // Read without a MoveFirst, to check that a rowset just loaded stands on its first row.
        // The second reading below goes through MoveFirst and so through the source once more.
        const std::vector<std::vector<CComVariant>> rows = remainingRows(loaded);
        expectSameRows(expected, rows);
        // The variants have been compared with those of the original in any case. This adds a
        // comparison that does not rest on the driver rowset, for the queries whose values have
        // the same text in SQL.
        if (!query.datesAndTimes) {
            EXPECT_EQ(handRows(sql, ZXSQLITE_SAMPLE_DB), asText(rows));
        }
        // Read again from the start.
        ASSERT_EQ(S_OK, loaded->MoveFirst()) << utf8Of(takeRaised().message);
        expectSameRows(expected, remainingRows(loaded));
    }
}

// Nine formats with three destinations make 27 tests, each of which runs the six queries. Their
// names join the two parts, for example "AllLayersStream".
INSTANTIATE_TEST_SUITE_P(
    Sample, RoundTripTest,
    ::testing::Combine(::testing::ValuesIn(kLayers),
                       ::testing::Values(Where::File, Where::Stream, Where::Memory)),
    [](const ::testing::TestParamInfo<RoundTripParam>& param) {
        return std::string(std::get<0>(param.param).name) + nameOf(std::get<1>(param.param));
    });

struct LimitCase {
    const char* name;
    LONG nRows;
    int moves;
    size_t firstRow;
    size_t rowCount;
};

class RowLimitTest : public PersistedRowsetTest,
                     public ::testing::WithParamInterface<std::tuple<LimitCase, LayerCase>> {};

// The moves are made on the original before it is saved. For TwoFromTheThird two moves lead to the
// third row, and the limit of 2 then saves the third and the fourth, which are the indices 2 and 3
// of the full result.
TEST_P(RowLimitTest, SavesTheRowsFromTheCurrentOneUpToTheLimit) {
    const auto& [limit, layers] = GetParam();
    CComPtr<IQERowset> original = queryRowset(kFiveRows);
    ASSERT_TRUE(original);
    for (int i = 0; i < limit.moves; ++i)
        ASSERT_EQ(S_OK, original->MoveNext());
    CComPtr<IQERowset> loaded =
        load(save(original, Where::Memory, layers.format, 0, limit.nRows), layers.format);
    ASSERT_TRUE(loaded);
    const Rows all = handRows(kFiveRows, ZXSQLITE_SAMPLE_DB);
    EXPECT_EQ(Rows(all.begin() + limit.firstRow, all.begin() + limit.firstRow + limit.rowCount),
              asText(remainingRows(loaded)));
}

// A limit below zero counts as none, just as 0 does. One beyond the end is no error: after one
// move a limit of 50 saves the four rows that are left.
INSTANTIATE_TEST_SUITE_P(
    Sample, RowLimitTest,
    ::testing::Combine(::testing::Values(LimitCase{"All", 0, 0, 0, 5},
                                         LimitCase{"Two", 2, 0, 0, 2},
                                         LimitCase{"Negative", -3, 0, 0, 5},
                                         LimitCase{"TwoFromTheThird", 2, 2, 2, 2},
                                         LimitCase{"MoreThanThereAre", 50, 1, 1, 4}),
                       ::testing::Values(kLayers[0], kLayers[8])),
    [](const ::testing::TestParamInfo<std::tuple<LimitCase, LayerCase>>& param) {
        return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
    });

// ---- The loaded rowset ----------------------------------------------------------------------

class LoadedRowsetTest : public PersistedRowsetTest,
                         public ::testing::WithParamInterface<std::tuple<LayerCase, Where>> {
protected:
    // The original is released when this function returns, so the tests work on a loaded rowset
    // that can no longer draw on it. A null result stops the calling test at its ASSERT_TRUE.
    CComPtr<IQERowset> loadedRowset(const char* sql) {
        const auto& [layers, where] = GetParam();
        CComPtr<IQERowset> original = queryRowset(sql);
        if (!original)
            return nullptr;
        original->put_Name(CComBSTR(u"Saved"));
        return load(save(original, where, layers.format), layers.format);
    }
};

TEST_P(LoadedRowsetTest, AnEmptySavedRowsetIsAtBothEnds) {
    CComPtr<IQERowset> loaded = loadedRowset("SELECT id, name FROM customers WHERE id < 0");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(2u, columnInfos(loaded).size());
    // The second round repeats everything after a move has failed at the end: MoveFirst has to
    // bring the rowset back to the same state, and succeeds although there is no row to stand on.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(S_OK, loaded->MoveFirst()) << utf8Of(takeRaised().message);
        VARIANT_BOOL bof = VARIANT_FALSE, eof = VARIANT_FALSE;
        EXPECT_EQ(S_OK, loaded->get_BOF(&bof));
        EXPECT_EQ(S_OK, loaded->get_EOF(&eof));
        EXPECT_EQ(VARIANT_TRUE, bof);
        EXPECT_EQ(VARIANT_TRUE, eof);
        EXPECT_EQ(kPastEnd, loaded->MoveNext());
        EXPECT_EQ(kPastEnd, takeRaised().code);
    }
}

TEST_P(LoadedRowsetTest, MoveFirstStandsOnTheFirstRowFromAnywhere) {
    CComPtr<IQERowset> loaded = loadedRowset(kFiveRows);
    ASSERT_TRUE(loaded);
    const Rows all = handRows(kFiveRows, ZXSQLITE_SAMPLE_DB);
    // Right after loading.
    EXPECT_EQ(S_OK, loaded->MoveFirst()) << utf8Of(takeRaised().message);
    EXPECT_EQ(all[0], currentRow(loaded));
    // After two moves.
    ASSERT_EQ(S_OK, loaded->MoveNext());
    ASSERT_EQ(S_OK, loaded->MoveNext());
    // Two moves from the first row lead to index 2. Being in the middle of the data matters for
    // the MoveFirst that follows, which has to give up a partly read source.
    EXPECT_EQ(all[2], currentRow(loaded));
    EXPECT_EQ(S_OK, loaded->MoveFirst()) << utf8Of(takeRaised().message);
    EXPECT_EQ(all[0], currentRow(loaded));
    // Reads all rows although the first was already looked at: reading the current row does not
    // use it up. It also leaves the rowset at its end, which the next step needs.
    EXPECT_EQ(all, asText(remainingRows(loaded)));
    // From the end.
    EXPECT_EQ(S_OK, loaded->MoveFirst()) << utf8Of(takeRaised().message);
    EXPECT_EQ(all[0], currentRow(loaded));
    EXPECT_EQ(all, asText(remainingRows(loaded)));
}

// MoveLast is refused like MovePrevious, although it would lead forward. The one way back is
// MoveFirst, which starts again from the beginning of the saved data.
TEST_P(LoadedRowsetTest, ReadsForwardOnly) {
    CComPtr<IQERowset> loaded = loadedRowset(kFiveRows);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(kCannotMoveBackward, loaded->MovePrevious());
    EXPECT_EQ(kCannotMoveBackward, takeRaised().code);
    EXPECT_EQ(kCannotMoveBackward, loaded->MoveLast());
    EXPECT_EQ(kCannotMoveBackward, takeRaised().code);
    CComVariant bookmark;
    EXPECT_EQ(E_NOTIMPL, loaded->get_Bookmark(&bookmark));
    // Starts at -1 to show that the call really writes its result. The count is 0 although five
    // rows were saved: it is no measure of what can be read from a loaded rowset.
    LONG count = -1;
    EXPECT_EQ(S_OK, loaded->get_RowCount(&count));
    EXPECT_EQ(0, count);
}

INSTANTIATE_TEST_SUITE_P(
    Sample, LoadedRowsetTest,
    ::testing::Combine(::testing::Values(kLayers[0], kLayers[7], kLayers[8]),
                       ::testing::Values(Where::File, Where::Stream, Where::Memory)),
    [](const ::testing::TestParamInfo<RoundTripParam>& param) {
        return std::string(std::get<0>(param.param).name) + nameOf(std::get<1>(param.param));
    });

TEST_F(PersistedRowsetTest, TheLoadedRowsetIsAnOrdinaryRowsetWithoutAConnection) {
    CComPtr<IQERowset> original = queryRowset(kFiveRows);
    ASSERT_TRUE(original);
    CComPtr<IQERowset> loaded = load(save(original, Where::Memory, QESaveFormat_Tslv), 1);
    ASSERT_TRUE(loaded);
    // Columns by field name.
    CComPtr<IQERowsetColumns> columns = columnsOf(loaded);
    CComPtr<IQERowsetColumn> column;
    ASSERT_EQ(S_OK, columns->get_Item(CComVariant(u"name"), &column));
    CComVariant value;
    EXPECT_EQ(S_OK, column->get_Value(&value));
    // The value belongs to the first row, since nothing has moved the rowset since it was loaded.
    EXPECT_EQ("Alder & Sons", rowText(value));
    // The table, renamed with the rowset.
    CComPtr<IQETable> table;
    // The table is built before the rowset is renamed, so the checks below show that an existing
    // table follows the new name in all three of its properties.
    ASSERT_EQ(S_OK, loaded->BuildTableForRowset(&table));
    ASSERT_EQ(S_OK, loaded->put_Name(CComBSTR(u"Renamed")));
    EXPECT_EQ(u"Renamed", textOf<IQERowset>(loaded, &IQERowset::get_Name));
    EXPECT_EQ(u"Renamed", textOf<IQETable>(table, &IQETable::get_Name));
    EXPECT_EQ(u"Renamed", textOf<IQETable>(table, &IQETable::get_QualifiedName));
    EXPECT_EQ(u"Renamed", textOf<IQETable>(table, &IQETable::get_Alias));
    CComPtr<IQEConnection> connection;
    // The result code is left unchecked; what counts is that no connection is handed out, with or
    // without an error.
    table->get_Connection(&connection);
    EXPECT_FALSE(connection);
    takeRaised();
    // Closed.
    EXPECT_EQ(QERowsetOpen, stateOf(loaded));
    ASSERT_EQ(S_OK, loaded->Close());
    EXPECT_EQ(QERowsetClosed, stateOf(loaded));
    CComVariant memory;
    EXPECT_EQ(E_FAIL, loaded->Encapsulate(CComVariant(), QESaveFormat_Tslv, 0,
                                          QEEncapsulateRowsetOptionEnum(0), &memory));
    takeRaised();
}

TEST_F(PersistedRowsetTest, ALoadedRowsetSavesAgainTheSameData) {
    CComPtr<IQERowset> original = queryRowset(kRoundTripQueries[0].sql);
    ASSERT_TRUE(original);
    CComPtr<IQERowset> loaded = load(save(original, Where::Memory, QESaveFormat_Tslv), 1);
    ASSERT_TRUE(loaded);
    const CComVariant first = save(loaded, Where::Memory, QESaveFormat_Tslv);
    // The first save moved the original on from its first row, and saving starts at the current
    // one. Without this the two arrays would hold different rows.
    ASSERT_EQ(S_OK, original->MoveFirst());
    const CComVariant again = save(original, Where::Memory, QESaveFormat_Tslv);
    EXPECT_TRUE(sameVariant(first, again));
}

// The XML export of a loaded rowset, which moves it to its first row, is that of the original,
// also when it is asked for again.
TEST_F(PersistedRowsetTest, TheXmlOfALoadedRowsetIsThatOfTheOriginal) {
    for (const RoundTripQuery& query : kRoundTripQueries) {
        SCOPED_TRACE(query.sql);
        CComPtr<IQERowset> original = queryRowset(query.sql);
        ASSERT_TRUE(original);
        ASSERT_EQ(S_OK, original->put_Name(CComBSTR(u"Saved")));
        CComPtr<IQERowset> loaded = load(save(original, Where::Memory, QESaveFormat_Tslv), 1);
        ASSERT_TRUE(loaded);
        CComBSTR expected;
        ASSERT_EQ(S_OK, original->get_Xml(QERowsetXmlOptionEnum(0), 0, &expected))
            << utf8Of(takeRaised().message);
        ASSERT_LT(0u, expected.Length());
        // By the second call the first export has already read through the rows. The text can only
        // be the same if the export goes back to the first row by itself.
        for (int call = 0; call < 2; ++call) {
            CComBSTR xml;
            ASSERT_EQ(S_OK, loaded->get_Xml(QERowsetXmlOptionEnum(0), 0, &xml))
                << utf8Of(takeRaised().message);
            EXPECT_EQ(std::u16string(expected.m_str, expected.Length()),
                      std::u16string(xml.m_str, xml.Length()));
        }
    }
}

TEST_F(PersistedRowsetTest, MovesFireTheirEvents) {
    CComPtr<IQERowset> original = queryRowset("SELECT id FROM customers WHERE id <= 2 ORDER BY id");
    ASSERT_TRUE(original);
    CComPtr<IQERowset> loaded = load(save(original, Where::Memory, QESaveFormat_Tslv), 1);
    ASSERT_TRUE(loaded);
    // The recorder is attached after loading, so that its list holds only the events of the three
    // moves below.
    CComPtr<RowsetEventRecorder> events = RowsetEventRecorder::adviseOn(loaded);
    ASSERT_EQ(S_OK, loaded->MoveNext());
    // This move leaves the second and last row and reaches the end. The loaded rowset answers S_OK
    // here, where a driver rowset may answer S_FALSE, and its MoveComplete event reports success
    // as well.
    ASSERT_EQ(S_OK, loaded->MoveNext());
    ASSERT_EQ(S_OK, loaded->MoveFirst());
    const std::vector<RowsetEvent> expected{
        {"WillMove", QEMoveNext},  {"MoveComplete", QEEventStatus_Ok},
        {"WillMove", QEMoveNext},  {"MoveComplete", QEEventStatus_Ok},
        {"WillMove", QEMoveFirst}, {"MoveComplete", QEEventStatus_Ok}};
    EXPECT_EQ(expected, events->take());
}

TEST_F(PersistedRowsetTest, AStreamSourceIsReadFromWhereItStood) {
    CComPtr<IQERowset> original = queryRowset(kFiveRows);
    ASSERT_TRUE(original);
    const CComVariant saved = save(original, Where::Memory, QESaveFormat_Tslv);
    // The data after a prefix, the stream standing after the prefix.
    std::vector<uint8_t> bytes{'x', 'y', 'z'};
    const auto* data = static_cast<const uint8_t*>(saved.parray->pvData);
    // The elements are single bytes, so cElements is the length of the data in bytes.
    bytes.insert(bytes.end(), data, data + saved.parray->rgsabound[0].cElements);
    CComPtr<MemoryIStream> stream;
    stream.Attach(MemoryIStream::create(bytes));
    stream->position = 3;
    CComPtr<IQERowset> loaded =
        load(CComVariant(static_cast<IUnknown*>(stream.p)), QESaveFormat_Tslv);
    ASSERT_TRUE(loaded);
    const Rows all = handRows(kFiveRows, ZXSQLITE_SAMPLE_DB);
    EXPECT_EQ(all, asText(remainingRows(loaded)));
    // Going back has to lead to position 3, where the stream stood when it was given, and not to
    // its start, where the reader would meet the prefix "xyz".
    ASSERT_EQ(S_OK, loaded->MoveFirst()) << utf8Of(takeRaised().message);
    EXPECT_EQ(all, asText(remainingRows(loaded)));
    // A seek that fails when the data is opened again.
    stream->failAtCall = stream->calls + 1;
    stream->failure = STG_E_INVALIDFUNCTION;
    EXPECT_EQ(STG_E_INVALIDFUNCTION, loaded->MoveFirst());
    takeRaised();
}

// ---- Damaged data -----------------------------------------------------------------------------

TEST_F(PersistedRowsetTest, DataWithoutItsSchemaCannotBeLoaded) {
    CComPtr<IQERowset> original = queryRowset(kFiveRows);
    ASSERT_TRUE(original);
    for (const LayerCase& layers : {kLayers[0], kLayers[8]}) {
        SCOPED_TRACE(layers.name);
        // The save of the previous round moved the rowset on, so each round starts again from the
        // first row.
        ASSERT_EQ(S_OK, original->MoveFirst());
        load(save(original, Where::File, layers.format, QEEncapsulateRowset_IncludeData),
             layers.format, E_FAIL);
    }
}

TEST_F(PersistedRowsetTest, SchemaOnlyDataLoadsWithAWrongRecordWhereTheRowsShouldBe) {
    CComPtr<IQERowset> original = queryRowset(kFiveRows);
    ASSERT_TRUE(original);
    for (const LayerCase& layers : {kLayers[0], kLayers[8]}) {
        SCOPED_TRACE(layers.name);
        // Loading needs nothing beyond the schema, so it succeeds here and the columns can be
        // described. That the rows are missing is noticed only when MoveFirst looks for them.
        CComPtr<IQERowset> loaded = load(
            save(original, Where::File, layers.format, QEEncapsulateRowset_IncludeSchema),
            layers.format);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(2u, columnInfos(loaded).size());
        // Any failure will do: the test asks that the missing rows are reported, not by which
        // code.
        const HRESULT hr = loaded->MoveFirst();
        EXPECT_TRUE(FAILED(hr));
        takeRaised();
    }
}

TEST_F(PersistedRowsetTest, DataOfAnotherKindFailsCreation) {
    // A saved session's data: its first record is not a rowset's.
    CComPtr<IQESessionSaver> saver;
    ASSERT_EQ(S_OK, session_->CreateSessionSaver(&saver));
    CComPtr<MemoryIStream> stream;
    stream.Attach(MemoryIStream::create());
    ASSERT_EQ(S_OK, saver->put_Stream(stream));
    ASSERT_EQ(S_OK, saver->Save(CComVariant(static_cast<IDispatch*>(sample_.p)),
                                QESaveFormat_Tslv, QESave_Default))
        << utf8Of(takeRaised().message);
    stream->position = 0;
    load(CComVariant(static_cast<IUnknown*>(stream.p)), QESaveFormat_Tslv, E_FAIL);
    // Nothing to read from at all.
    load(CComVariant(int32_t(7)), QESaveFormat_Tslv, kQENoSource);
    // A string is taken for the name of a file, and no test creates one of this name. The error
    // therefore differs from that for the number above, which is no kind of source at all.
    load(CComVariant(utf16Of(folder_.file("missing")).c_str()), QESaveFormat_Tslv,
         kQEFileOpenFailed);
}

TEST_F(PersistedRowsetTest, LoadRowsetWithoutAnOutPointerIsRefused) {
    // The source is empty as well, yet the answer is about the pointer, and the error is also
    // raised for the caller to pick up.
    EXPECT_EQ(E_POINTER, session_->LoadRowset(CComVariant(), QESaveFormat_Tslv, nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);
}

TEST_F(PersistedRowsetTest, TruncatedOrCorruptedDataFailsCleanly) {
    CComPtr<IQERowset> original = queryRowset(kRoundTripQueries[0].sql);
    ASSERT_TRUE(original);
    for (const LayerCase& layers : {kLayers[0], kLayers[1], kLayers[7]}) {
        SCOPED_TRACE(layers.name);
        ASSERT_EQ(S_OK, original->MoveFirst());
        const CComVariant saved = save(original, Where::Memory, layers.format);
        ASSERT_EQ(VT_ARRAY | VT_UI1, saved.vt);
        const auto* data = static_cast<const uint8_t*>(saved.parray->pvData);
        const size_t size = saved.parray->rgsabound[0].cElements;
        std::vector<std::vector<uint8_t>> damaged;
        // The step grows with the data, so there are at most 97 cuts at any size: 9700 bytes give
        // a step of 101 and cuts at 0, 101 and so on up to 9696. The first cut is an empty stream,
        // and the full length is not among them.
        for (size_t cut = 0; cut < size; cut += 1 + size / 97)
            damaged.emplace_back(data, data + cut);
        for (size_t at = 0; at < size; at += 1 + size / 97) {
            std::vector<uint8_t> flipped(data, data + size);
            // The exclusive or inverts four bits, so the byte is certain to differ from what it
            // was; 0x00, for instance, becomes 0x5A. Each copy has one damaged byte and keeps its
            // length.
            flipped[at] ^= 0x5A;
            damaged.push_back(flipped);
        }
        for (const std::vector<uint8_t>& bytes : damaged) {
            CComPtr<MemoryIStream> stream;
            stream.Attach(MemoryIStream::create(bytes));
            CComPtr<IQERowset> loaded;
            const HRESULT hr = session_->LoadRowset(CComVariant(static_cast<IUnknown*>(stream.p)),
                                                    QESaveFormatEnum(layers.format), &loaded);
            // Taken after success and failure alike, so that no error of one damaged copy is left
            // over for the next.
            takeRaised();
            if (FAILED(hr)) {
                EXPECT_FALSE(loaded);
                continue;
            }
            // Whatever loads reads to its end or to a failure.
            for (int guard = 0; guard < 100; ++guard) {
                for (IQERowsetColumn* column : columnList(loaded)) {
                    CComVariant value;
                    // The result is ignored on purpose: a damaged value may be delivered or
                    // refused, and both are accepted as long as the call returns.
                    column->get_Value(&value);
                }
                if (FAILED(loaded->MoveNext()))
                    break;
            }
            takeRaised();
        }
    }
}

// Saved data written by hand through the save chain, in the binary or the XML archive.
class HandWrittenData final : public QESaveHelper {
public:
    using Content = std::function<void(QERecordArchiveBase&)>;
    HandWrittenData(CQESession* session, Content write)
        : QESaveHelper(session), content(std::move(write)) {}
    // The save chain calls this with the archive it built for the format, so one function writes
    // the content for the binary layers and for XML alike.
    void writeContent(QERecordArchiveBase& archive) override { content(archive); }

    // The bytes of the data in the format, as a stream.
    static CComVariant saved(CQESession* session, uint32_t format, Content write) {
        CComPtr<MemoryIStream> stream;
        stream.Attach(MemoryIStream::create());
        HandWrittenData helper(session, std::move(write));
        helper.save(format, {}, stream, nullptr);
        // Back to the start, because a stream is loaded from its current position.
        stream->position = 0;
        return CComVariant(static_cast<IUnknown*>(stream.p));
    }

private:
    Content content;
};

namespace Format = QERowsetDataFormat;

// The records written here share one id and one version, so the callers only have to name the tag.
void beginRecord(QERecordArchiveBase& archive, const QEPersistTag& tag) {
    archive.beginRecord(tag, Format::kRecordId, Format::kVersion);
}

// A "Rowset" record with the schema of two integer columns, "a" and "b", and (withData) its
// data record open: the rows follow.
void twoColumnSchema(QERecordArchiveBase& archive, bool withData = true) {
    // Leaves records open on return. With data these are "Rowset" and "RowsetData", which dataEnd
    // closes after the rows; without data only "Rowset" is open, and the caller has to end it.
    beginRecord(archive, Format::kRowset);
    beginRecord(archive, Format::kRowsetInfo);
    archive.writeString(Format::kName, NQLib500::SWCharString(u"Two"));
    // The count is written ahead of the columns and has to agree with the number of names in the
    // loop below.
    archive.beginCollection(Format::kRowsetColumns, 2, Format::kVersion);
    for (const char16_t* name : {u"a", u"b"}) {
        beginRecord(archive, Format::kRowsetColumn);
        archive.writeString(Format::kName, NQLib500::SWCharString(name));
        archive.writeString(Format::kDescription, NQLib500::SWCharString());
        archive.writeEnum(Format::kDataType, QEInt32sValue, nullptr);
        archive.writeInt32(Format::kFieldSize, 4);
        archive.writeInt32(Format::kAttributes, 0);
        archive.writeInt32(Format::kPrecision, 0);
        archive.endRecord();
    }
    archive.endCollection();
    // Ends the RowsetInfo record, so that the data record opened next lies beside it within
    // "Rowset", not inside it.
    archive.endRecord();
    if (withData)
        beginRecord(archive, Format::kRowsetData);
}

void row(QERecordArchiveBase& archive, const std::vector<int32_t>& values) {
    beginRecord(archive, Format::kRow);
    // The count is that of the values given, not that of the columns. This is how a test writes
    // rows that are too long, too short or empty while the archive itself stays well formed.
    archive.beginCollection(Format::kColumnValues, uint32_t(values.size()), Format::kVersion);
    for (const int32_t value : values)
        archive.writeVariant(Format::kColumnValue, CComVariant(value), nullptr);
    archive.endCollection();
    archive.endRecord();
}

void dataEnd(QERecordArchiveBase& archive) {
    beginRecord(archive, Format::kRowsetDataEnd);
    archive.writeBool(Format::kEof, true);
    // The three ends close RowsetDataEnd, RowsetData and Rowset, in this order. The last two were
    // opened by twoColumnSchema, so this only fits after a call with data.
    archive.endRecord();
    archive.endRecord();
    archive.endRecord();
}

class HandWrittenDataTest : public PersistedRowsetTest,
                            public ::testing::WithParamInterface<LayerCase> {};

TEST_P(HandWrittenDataTest, AWrongRecordWhereARowIsExpectedIsInvalidData) {
    const uint32_t format = GetParam().format;
    CComPtr<IQERowset> loaded =
        load(HandWrittenData::saved(owner(), format,
                                    [](QERecordArchiveBase& archive) {
                                        twoColumnSchema(archive);
                                        row(archive, {1, 2});
                                        // A record the format knows, but in the place of a row. It
                                        // is closed properly and the rest of the data is regular,
                                        // so the failure can only come from the kind of record.
                                        beginRecord(archive, Format::kRowsetInfo);
                                        archive.endRecord();
                                        dataEnd(archive);
                                    }),
             format);
    ASSERT_TRUE(loaded);
    // The good row before the wrong record stays readable; the error belongs to the move that
    // meets the record, not to loading.
    EXPECT_EQ((Rows{{"1", "2"}}), Rows{currentRow(loaded)});
    EXPECT_EQ(kInvalidFormat, loaded->MoveNext());
    const Raised raised = takeRaised();
    EXPECT_EQ(kInvalidFormat, raised.code);
    EXPECT_EQ(u"Invalid XML data format.", raised.message);
}

TEST_P(HandWrittenDataTest, AWrongRecordWhereTheDataIsExpectedIsInvalidData) {
    const uint32_t format = GetParam().format;
    CComPtr<IQERowset> loaded =
        load(HandWrittenData::saved(owner(), format,
                                    [](QERecordArchiveBase& archive) {
                                        // Without its data record, so that the Row written next
                                        // lies directly in "Rowset", where RowsetData is expected.
                                        // The second endRecord then closes "Rowset"; dataEnd would
                                        // close one record too many.
                                        twoColumnSchema(archive, false);
                                        beginRecord(archive, Format::kRow);
                                        archive.endRecord();
                                        archive.endRecord();
                                    }),
             format);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(kInvalidFormat, loaded->MoveFirst());
    EXPECT_EQ(kInvalidFormat, takeRaised().code);
}

TEST_P(HandWrittenDataTest, ExtraValuesAreSkippedAndMissingOnesReadEmpty) {
    const uint32_t format = GetParam().format;
    CComPtr<IQERowset> loaded =
        load(HandWrittenData::saved(owner(), format,
                                    [](QERecordArchiveBase& archive) {
                                        twoColumnSchema(archive);
                                        // The 3 has no column and is passed over, and the next row
                                        // is still found at its proper place. In the second row
                                        // "b" reads NULL and not the 2 left from the row before,
                                        // and in the row without values both columns are NULL.
                                        row(archive, {1, 2, 3});
                                        row(archive, {4});
                                        row(archive, {});
                                        dataEnd(archive);
                                    }),
             format);
    ASSERT_TRUE(loaded);
    EXPECT_EQ((Rows{{"1", "2"}, {"4", "NULL"}, {"NULL", "NULL"}}),
              asText(remainingRows(loaded)));
}

// The plain archive, the one with all layers and XML, so that each kind of wrong data is read
// through both sorts of archive.
INSTANTIATE_TEST_SUITE_P(Formats, HandWrittenDataTest,
                         ::testing::Values(kLayers[0], kLayers[7], kLayers[8]),
                         [](const ::testing::TestParamInfo<LayerCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
