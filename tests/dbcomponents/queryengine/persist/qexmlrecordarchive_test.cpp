// The XML record archive: the text it writes, a table of values through it and through the
// binary archive, documents read in order and out of it, and documents that do not load or that
// try to reach outside themselves.
#include "archivetesting.h"
#include "memoryistream.h"
#include "persisttesting.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"
#include "qepersisttag.h"
#include "qetslvrecordarchive.h"
#include "qexmlrecordarchive.h"
#include "qexmlwriter.h"
#include "tempfolder.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "win/safearray.h"
#include "win/utf.h"
#include "win/variant.h"
#include "zxdb_shared/datetimeshift.h"
#include "zxdb_shared/zxdb_datehelpers.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using NQLib500::SWCharString;
using zxtest::Bytes;
using zxtest::failureOf;
using zxtest::sameVariant;
using zxtest::TestIds;
using zxtest::TestObject;
using zxtest::thrownBy;

// Every value in the table below is written under this one name, so only the order of calls ties a
// read to its write.
constexpr std::u16string_view kName = u"v";

std::string utf8(std::u16string_view text) { return zx::toUtf8(text); }

// The UTF-8 document the archive writes.
std::string xmlWritten(const std::function<void(QERecordArchiveBase&)>& write) {
    QEMemoryDataStream stream(65536);
    {
        // The inner scope destroys the archive first and then the writer, both before the stream
        // is read, so output that either gives up only on destruction is included.
        QEXmlWriter writer(nullptr, stream, QEXmlWriter::kUtf8Output);
        QEXmlRecordArchive archive(writer);
        write(archive);
        // Each callback has to close what it opens; a forgotten end call shows here and not as a
        // puzzling difference in the text.
        EXPECT_EQ(archive.openRecordCount(), 0u);
    }
    const Bytes bytes = zxtest::contents(stream);
    return std::string(bytes.begin(), bytes.end());
}

// A loading archive over the document, given through an IStream.
struct XmlReader {
    // A failure to load is kept in loaded and not thrown, so a test can expect it. Tests that go
    // on reading need S_OK there first, since a failed load leaves the archive without a document.
    explicit XmlReader(const std::string& document) {
        CComPtr<IStream> stream;
        // Attach takes over the reference that create() returned without adding another. The
        // VARIANT below only borrows the pointer and is therefore not cleared; the smart pointer
        // releases the stream.
        stream.Attach(zxtest::MemoryIStream::create(Bytes(document.begin(), document.end())));
        VARIANT source;
        VariantInit(&source);
        V_VT(&source) = VT_UNKNOWN;
        V_UNKNOWN(&source) = stream;
        loaded = failureOf([&] { archive.loadDocument(source); });
    }
    QEXmlRecordArchive archive;
    HRESULT loaded;
    QEPersistTag tag{};
    // No test expects 99, so an id of 0 after record() was really stored and is not just the
    // initial value.
    uint32_t id = 99;
    uint16_t version = 0;
    void record() { archive.readRecord(tag, id, version); }
    std::string tagName() const { return utf8(tag.name); }
};

TEST(QEXmlRecordArchive, TheExampleRecordByteForByte) {
    const std::string text = xmlWritten([](QERecordArchiveBase& a) {
        a.beginRecord(kQETagConnection, 3, 2305);
        a.writeString(u"Name", SWCharString(u"Sales"));
        a.beginCollection(kQETagProperties, 0, 2304);
        a.endCollection();
        a.endRecord();
    });
    // The id 3 and version 2305 become attributes, while the version 2304 of the collection leaves
    // no trace. A collection without members shrinks to a single self-closing element.
    EXPECT_EQ(text, "<Connection id=\"3\" schema=\"2305\">\r\n"
                    "  <Name>Sales</Name>\r\n"
                    "  <Properties/>\r\n"
                    "</Connection>\r\n");
}

TEST(QEXmlRecordArchive, IdsAndVersionsInAttributes) {
    const std::string text = xmlWritten([](QERecordArchiveBase& a) {
        // Id 0 and version 2304 are the defaults: they are left out of the text, and the reader
        // puts them back when the attributes are missing.
        a.beginRecord(kQETagSession, 0, 2304);
        a.beginRecord(kQETagTable, 7, 2306);
        a.endRecord();
        // The 2 passed here does not appear in the text. Reading the collection back gives 1, the
        // number of child elements actually present.
        a.beginCollection(kQETagTables, 2, 2304);
        a.beginRecord(kQETagTable, 4294967295u, 65534);
        a.endRecord();
        a.endCollection();
        a.endRecord();
    });
    EXPECT_EQ(text, "<Session>\r\n"
                    "  <Table id=\"7\" schema=\"2306\">\r\n"
                    "  </Table>\r\n"
                    "  <Tables>\r\n"
                    "    <Table id=\"4294967295\" schema=\"65534\">\r\n"
                    "    </Table>\r\n"
                    "  </Tables>\r\n"
                    "</Session>\r\n");
    XmlReader r(text);
    ASSERT_EQ(r.loaded, S_OK);
    r.record();
    EXPECT_EQ(r.tagName(), "Session");
    // The document carries only the element name, so the tag read back has that name and a zero
    // id.
    EXPECT_EQ(r.tag.id, 0);
    EXPECT_EQ(r.id, 0u);
    EXPECT_EQ(r.version, 2304);
    r.record();
    EXPECT_EQ(r.tagName(), "Table");
    EXPECT_EQ(r.id, 7u);
    EXPECT_EQ(r.version, 2306);
    r.archive.endReadRecord();
    EXPECT_EQ(r.archive.readCollection(kQETagTables), 1u);
    r.record();
    EXPECT_EQ(r.id, 4294967295u);
    EXPECT_EQ(r.version, 65534);
    r.archive.endReadRecord();
    r.archive.endReadCollection();
    r.archive.endReadRecord();
    EXPECT_EQ(r.archive.openRecordCount(), 0u);

    // Attributes that are not numbers, or too large, count as absent.
    const struct {
        // Blanks around the digits are accepted, so " 12 " gives 12. The value 4294967296 is 2 to
        // the power of 32 and 65536 is 2 to the power of 16, each one more than its field holds,
        // so the id falls back to 0 and the version to 2304.
        const char* attributes;
        uint32_t id;
        uint16_t version;
    } cases[] = {
        {"", 0, 2304},
        {" id=\"12\" schema=\"2305\"", 12, 2305},
        {" id=\" 12 \"", 12, 2304},
        {" id=\"abc\" schema=\"x\"", 0, 2304},
        {" id=\"-1\" schema=\"-5\"", 0, 2304},
        {" id=\"4294967296\" schema=\"65536\"", 0, 2304},
        {" id=\"\" schema=\"\"", 0, 2304},
        {" id=\"1e3\" schema=\"0x10\"", 0, 2304},
    };
    for (const auto& c : cases) {
        XmlReader attributed(std::string("<Table") + c.attributes + "/>");
        ASSERT_EQ(attributed.loaded, S_OK) << c.attributes;
        attributed.record();
        EXPECT_EQ(attributed.id, c.id) << c.attributes;
        EXPECT_EQ(attributed.version, c.version) << c.attributes;
    }
}

TEST(QEXmlRecordArchive, VartypeNames) {
    const std::map<VARTYPE, std::string> names = {
        {VT_EMPTY, "VT_EMPTY"},     {VT_NULL, "VT_NULL"},       {VT_I2, "VT_I2"},
        {VT_I4, "VT_I4"},           {VT_R4, "VT_R4"},           {VT_R8, "VT_R8"},
        {VT_CY, "VT_CY"},           {VT_DATE, "VT_DATE"},       {VT_BSTR, "VT_BSTR"},
        {VT_DISPATCH, "VT_DISPATCH"}, {VT_ERROR, "VT_ERROR"},   {VT_BOOL, "VT_BOOL"},
        {VT_VARIANT, "VT_VARIANT"}, {VT_UNKNOWN, "VT_UNKNOWN"}, {VT_DECIMAL, "VT_DECIMAL"},
        {VT_RECORD, "VT_RECORD"},   {VT_I1, "VT_I1"},           {VT_UI1, "VT_UI1"},
        {VT_UI2, "VT_UI2"},         {VT_UI4, "VT_UI4"},         {VT_I8, "VT_I8"},
        {VT_UI8, "VT_UI8"},         {VT_INT, "VT_INT"},         {VT_UINT, "VT_UINT"},
        {VT_ARRAY | VT_UI1, "VT_ARRAY_UI1"},
    };
    // A type listed twice would silently collapse in the map; the size check notices that.
    ASSERT_EQ(names.size(), 25u);
    // The upper end lies beyond 0x2011, the value of VT_ARRAY combined with VT_UI1, so the loop
    // covers the one named array type and shows that its neighbours have no name.
    for (VARTYPE vt = 0; vt < 0x2100; ++vt) {
        const auto found = names.find(vt);
        const std::string name = utf8(QEXmlRecordArchive::vtName(vt));
        EXPECT_EQ(name, found == names.end() ? "" : found->second) << vt;
        if (found != names.end()) {
            EXPECT_EQ(QEXmlRecordArchive::vtByName(zx::toUtf16(found->second)), vt);
        }
    }
    // The lookup is exact in case and length. An unknown name gives VT_EMPTY, so a caller cannot
    // tell it from the real name of that type by the result alone.
    for (const char16_t* other : {u"", u"vt_i4", u"VT_I4 ", u"VT_ARRAY", u"VT_BYREF"})
        EXPECT_EQ(QEXmlRecordArchive::vtByName(other), VT_EMPTY);
}

// ---- one table of values through both archives

CComVariant ofType(VARTYPE vt) {
    CComVariant v;
    // Clearing the eight-byte member first makes the value a zero or a null pointer, whichever the
    // type calls for. The destructor then finds nothing to release for strings, objects or arrays.
    v.llVal = 0;
    v.vt = vt;
    return v;
}

CComVariant byteArrayValue(const Bytes& bytes) {
    CComVariant v;
    V_VT(&v) = VT_ARRAY | VT_UI1;
    // An empty input still creates an array, one with no elements, which differs from the null
    // array pointer that ofType gives. The variant owns the array and destroys it.
    V_ARRAY(&v) = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    if (!bytes.empty())
        std::memcpy(V_ARRAY(&v)->pvData, bytes.data(), bytes.size());
    return v;
}

// The cast selects the constructor and with it the type of the variant: an IDispatch pointer gives
// VT_DISPATCH, an IUnknown pointer VT_UNKNOWN.
CComVariant objectValue(VARTYPE vt, TestObject* object) {
    return vt == VT_DISPATCH ? CComVariant(static_cast<IDispatch*>(object))
                             : CComVariant(static_cast<IUnknown*>(object));
}

// The seconds count from midnight, so 13:05:09 is 13 * 3600 + 5 * 60 + 9 = 47109.
DATE dateOf(int16_t year, int16_t month, int16_t day, int32_t seconds = 0,
            uint32_t nanoseconds = 0) {
    DbDateTime value{};
    SetDbDateYMD(&value, year, month, day);
    value.seconds = seconds;
    value.nanoseconds = nanoseconds;
    return zxdb::dbDateTimeToOleDate(value, 0);
}

// A time of day without a date, as a rowset's time column gives it.
DATE timeOf(int32_t seconds, uint32_t nanoseconds = 0) {
    DbDateTime value{};
    value.julianDay = DbDateTime_NoDate;
    value.seconds = seconds;
    value.nanoseconds = nanoseconds;
    return zxdb::dbDateTimeToOleDate(value, 0);
}

enum class Archive { Binary, Xml };

// A VARIANT, what each archive gives back for it (empty: itself), and whether the binary
// archive takes it at all.
struct VariantCase {
    std::string what;
    CComVariant written;
    // An engaged value here or in xmlBack marks a conversion that loses something, such as a null
    // string that comes back as an empty one.
    std::optional<CComVariant> binaryBack;
    std::optional<CComVariant> xmlBack;
    bool binary = true;
};

// Writes a fixed sequence of values and checks that the same sequence comes back, so write() and
// readAndCheck() must change together. Two of the variants point at members of this very object,
// which means the table has to stay where it was built and outlive every use of them.
class ValueTable {
public:
    ValueTable() {
        registered.Attach(TestObject::create());
        stranger.Attach(TestObject::create());
        // Only this object gets an id. The stranger is never added, so a reference to it cannot be
        // resolved when reading.
        ids.add(registered, 7);
        // Several strings carry a hazard: markup characters, the sequence that ends a CDATA
        // section, a character outside the 16-bit range that needs a surrogate pair, outer blanks,
        // and carriage returns, which an XML parser turns into line feeds unless they are written
        // as character references. The last one is long.
        strings = {SWCharString(), SWCharString(u"plain ASCII"), SWCharString(u"a<b & c>d"),
                   SWCharString(u"x]]>y]]>"), SWCharString(u"Zürich € \U0001F600"),
                   SWCharString(u"  blanks around  "), SWCharString(u"line\r\nbreaks\r"),
                   SWCharString(std::u16string(20000, u'z'))};
        // The length leaves a remainder of 2 when divided by 3, as 33333 * 3 = 99999, so the last
        // base64 group needs padding.
        bytes = zxtest::pattern(100001);
        // This comes last because build() copies from the strings and bytes filled above.
        build();
    }

    void write(QERecordArchiveBase& a) const {
        // The integers sit at the ends of their ranges, where a wrong width or a lost sign changes
        // the value.
        a.writeInt8(kName, -128);
        a.writeUInt8(kName, 255);
        a.writeInt16(kName, -32768);
        a.writeUInt16(kName, 65535);
        a.writeInt32(kName, INT32_MIN);
        a.writeUInt32(kName, UINT32_MAX);
        a.writeInt64(kName, INT64_MIN);
        a.writeInt64(kName, INT64_MAX);
        // This sum is 0.30000000000000004 and needs 17 significant digits to survive as text. The
        // last double of the group is the smallest positive one there is.
        a.writeDouble(kName, 0.1 + 0.2);
        a.writeDouble(kName, -0.0);
        a.writeDouble(kName, 6.02214076e23);
        a.writeDouble(kName, 4.9406564584124654e-324);
        a.writeBool(kName, true);
        a.writeBool(kName, false);
        a.writeEnum(kName, -7, nullptr);
        for (const SWCharString& s : strings)
            a.writeString(kName, s);
        // Null with length 0 is a valid argument and has to come back as no buffer and a count of
        // 0.
        a.writeBytes(kName, nullptr, 0);
        const BYTE few[3] = {0, 0xFF, 0x80};
        a.writeBytes(kName, few, 3);
        a.writeBytes(kName, bytes.data(), uint32_t(bytes.size()));
        // A format of 2 means the XML archive. The 64-bit variants are held back from the binary
        // one, and readAndCheck() must leave out exactly the same cases, or every later read would
        // meet the wrong value.
        for (const VariantCase& c : variants)
            if (c.binary || a.getFormat() == 2)
                a.writeVariant(kName, c.written, const_cast<TestIds*>(&ids));
    }

    void readAndCheck(QERecordArchiveBase& a) {
        const Archive kind = a.getFormat() == 2 ? Archive::Xml : Archive::Binary;
        int8_t i8 = 0;
        uint8_t u8 = 0;
        int16_t i16 = 0;
        uint16_t u16 = 0;
        int32_t i32 = 0;
        uint32_t u32 = 0;
        int64_t i64 = 0;
        double d = 0;
        bool b = false;
        a.readInt8(kName, i8);
        EXPECT_EQ(i8, -128);
        a.readUInt8(kName, u8);
        EXPECT_EQ(u8, 255);
        a.readInt16(kName, i16);
        EXPECT_EQ(i16, -32768);
        a.readUInt16(kName, u16);
        EXPECT_EQ(u16, 65535);
        a.readInt32(kName, i32);
        EXPECT_EQ(i32, INT32_MIN);
        a.readUInt32(kName, u32);
        EXPECT_EQ(u32, UINT32_MAX);
        a.readInt64(kName, i64);
        EXPECT_EQ(i64, INT64_MIN);
        a.readInt64(kName, i64);
        EXPECT_EQ(i64, INT64_MAX);
        a.readDouble(kName, d);
        EXPECT_EQ(d, 0.1 + 0.2);
        a.readDouble(kName, d);
        // Negative zero keeps its sign in the binary form only: the text form reads as 0.
        EXPECT_TRUE(d == 0.0 && (kind == Archive::Xml || std::signbit(d)));
        a.readDouble(kName, d);
        EXPECT_EQ(d, 6.02214076e23);
        a.readDouble(kName, d);
        EXPECT_EQ(d, 4.9406564584124654e-324);
        a.readBool(kName, b);
        EXPECT_TRUE(b);
        a.readBool(kName, b);
        EXPECT_FALSE(b);
        a.readEnum(kName, i32, nullptr);
        EXPECT_EQ(i32, -7);
        for (const SWCharString& s : strings) {
            // The old content makes sure that an empty string is really assigned; a read that
            // leaves its target alone would fail here.
            SWCharString back(u"stale");
            a.readString(kName, back);
            EXPECT_EQ(back, s) << utf8(s.view().substr(0, 40));
        }
        // The buffer and the count start out filled for the same reason: reading zero bytes has to
        // reset both.
        std::unique_ptr<BYTE[]> read(new BYTE[1]);
        uint32_t count = 9;
        a.readBytes(kName, read, count);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(read, nullptr);
        a.readBytes(kName, read, count);
        // The assertion leaves the function on a wrong count, before the next line indexes into a
        // buffer that may be too short.
        ASSERT_EQ(count, 3u);
        EXPECT_EQ(read[1], 0xFF);
        a.readBytes(kName, read, count);
        ASSERT_EQ(count, bytes.size());
        EXPECT_EQ(std::memcmp(read.get(), bytes.data(), count), 0);
        for (const VariantCase& c : variants) {
            if (!c.binary && kind == Archive::Binary)
                continue;
            CComVariant back;
            a.readVariant(kName, back, &ids);
            // An empty optional means that the archive returns the value unchanged, in which case
            // the written variant itself is the expectation.
            const std::optional<CComVariant>& expected =
                kind == Archive::Xml ? c.xmlBack : c.binaryBack;
            EXPECT_TRUE(sameVariant(back, expected ? *expected : c.written))
                << c.what << ": vt " << back.vt;
        }
    }

private:
    // With the defaults a case comes back unchanged from both archives. The binary expectation
    // precedes the XML one.
    void add(std::string what, CComVariant written, std::optional<CComVariant> binaryBack = {},
             std::optional<CComVariant> xmlBack = {}, bool binary = true) {
        variants.push_back(
            {std::move(what), std::move(written), std::move(binaryBack), std::move(xmlBack), binary});
    }
    void build() {
        add("empty", ofType(VT_EMPTY));
        add("null", ofType(VT_NULL));
        CComVariant v = ofType(VT_I2);
        v.iVal = -12345;
        add("I2", v);
        add("BOOL true", CComVariant(true));
        add("BOOL false", CComVariant(false));
        add("I4", CComVariant(int32_t(-2000000000)));
        v = ofType(VT_ERROR);
        v.scode = E_FAIL;
        add("ERROR", v);
        v = ofType(VT_INT);
        v.intVal = 77;
        add("INT", v);
        add("R4", CComVariant(1.25f));
        add("R4 of many digits", CComVariant(0.1f));
        add("R8 of 17 digits", CComVariant(0.1 + 0.2));
        add("R8 tiny", CComVariant(-1e-300));
        add("a date", CComVariant(dateOf(2024, 2, 29), VT_DATE));
        add("a date and time", CComVariant(dateOf(2024, 2, 29, 13 * 3600 + 5 * 60 + 9), VT_DATE));
        add("with milliseconds",
            CComVariant(dateOf(1999, 12, 31, 23 * 3600 + 59 * 60 + 59, 999000000), VT_DATE));
        // OLE dates before 30 December 1899 are negative, yet their fraction still counts forward
        // from midnight: 6:00 is a fraction of .25 on the negative day number. Plain arithmetic on
        // the double would give another time.
        add("before 1899-12-30", CComVariant(dateOf(1850, 6, 1, 6 * 3600), VT_DATE));
        add("a time of day", CComVariant(timeOf(9 * 3600 + 30 * 60, 250000000), VT_DATE));
        v = ofType(VT_CY);
        // Currency counts ten-thousandths, so this is -12345678901.2345.
        v.cyVal.int64 = -123456789012345;
        add("CY", v);
        for (const SWCharString& s : strings)
            add("BSTR " + utf8(s.view().substr(0, 20)), CComVariant(s.view()));
        add("null BSTR", ofType(VT_BSTR), CComVariant(u""), CComVariant(u""));
        add("registered DISPATCH", objectValue(VT_DISPATCH, registered));
        add("registered UNKNOWN", objectValue(VT_UNKNOWN, registered));
        // The two archives differ for an object without an id: the binary one keeps the type with
        // a null pointer, the XML one gives an empty variant. A null object pointer in the next
        // case behaves the same way.
        add("unregistered UNKNOWN", objectValue(VT_UNKNOWN, stranger), ofType(VT_UNKNOWN),
            ofType(VT_EMPTY));
        add("null DISPATCH", ofType(VT_DISPATCH), ofType(VT_DISPATCH), ofType(VT_EMPTY));
        v = ofType(VT_DECIMAL);
        // A DECIMAL overlays the type field of the VARIANT, so its members are set one at a time;
        // assigning a whole DECIMAL would overwrite vt. With 28 decimal places, the largest scale,
        // the value is about -0.99.
        v.decVal.scale = 28;
        v.decVal.sign = DECIMAL_NEG;
        v.decVal.Hi32 = 0x1FFFFFFF;
        v.decVal.Lo64 = 0x0123456789ABCDEFull;
        add("DECIMAL", v);
        v = ofType(VT_I1);
        v.cVal = -1;
        add("I1", v);
        v = ofType(VT_UI1);
        v.bVal = 200;
        add("UI1", v);
        v = ofType(VT_UI2);
        v.uiVal = 60000;
        add("UI2", v);
        add("UI4", CComVariant(uint32_t(4000000000u)));
        v = ofType(VT_UINT);
        v.uintVal = 3000000000u;
        add("UINT", v);
        // The 64-bit integer types go through the XML archive only, hence the false at the end.
        add("I8", CComVariant(int64_t(INT64_MIN)), {}, {}, false);
        add("UI8", CComVariant(uint64_t(UINT64_MAX)), {}, {}, false);
        // A null array pointer is not preserved by either archive; it returns as an array with no
        // elements.
        add("null byte array", ofType(VT_ARRAY | VT_UI1), byteArrayValue({}), byteArrayValue({}));
        add("byte array", byteArrayValue({1, 2, 3, 250}));
        add("large byte array", byteArrayValue(bytes));
        v = ofType(VT_BYREF | VT_I4);
        // The variant holds only the address of the member. The archives write the value behind
        // it, so a plain VT_I4 of -42 comes back.
        v.plVal = &byRefLong;
        add("by-reference I4", v, CComVariant(int32_t(-42)), CComVariant(int32_t(-42)));
        v = ofType(VT_BYREF | VT_DISPATCH);
        byRefObject = static_cast<IQEBase*>(registered.p);
        v.ppdispVal = &byRefObject;
        // Unlike the number, an object held by reference is lost even though it is registered: the
        // result is a null pointer or an empty variant. The raw pointer behind it counts no
        // reference and relies on the registered member to keep the object alive.
        add("by-reference object", v, ofType(VT_DISPATCH), ofType(VT_EMPTY));
    }

    CComPtr<TestObject> registered;
    CComPtr<TestObject> stranger;
    TestIds ids;
    std::vector<SWCharString> strings;
    Bytes bytes;
    std::vector<VariantCase> variants;
    LONG byRefLong = -42;
    IDispatch* byRefObject = nullptr;
};

// The table three records deep, written and read back.
void writeTable(QERecordArchiveBase& a, const ValueTable& table) {
    a.beginRecord(kQETagSession, 1, 2306);
    a.beginCollection(kQETagConnections, 1, 2304);
    a.beginRecord(kQETagConnection, 2, 2305);
    table.write(a);
    a.endRecord();
    a.endCollection();
    a.endRecord();
}

// The reads mirror writeTable() call for call. Each record or collection opened is closed in
// reverse order, which the final count of 0 confirms.
void readTable(QERecordArchiveBase& a, ValueTable& table) {
    QEPersistTag tag{};
    uint32_t id = 0;
    uint16_t version = 0;
    a.readRecord(tag, id, version);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(version, 2306);
    EXPECT_EQ(a.readCollection(kQETagConnections), 1u);
    a.readRecord(tag, id, version);
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(version, 2305);
    table.readAndCheck(a);
    a.endReadRecord();
    a.endReadCollection();
    a.endReadRecord();
    EXPECT_EQ(a.openRecordCount(), 0u);
}

TEST(RecordArchives, OneTableOfValuesThroughBoth) {
    // Values held by reference need the locals they point to: one table for both.
    ValueTable table;
    {
        SCOPED_TRACE("binary");
        QEMemoryDataStream stream(65536);
        {
            QETslvRecordArchive archive(stream, true);
            // The reading archive below gets no such call, so what is written with masking has to
            // be readable without it.
            archive.setMasking(true);
            writeTable(archive, table);
        }
        // Writing leaves the position at the end; without the rewind the reading archive would
        // find no data.
        stream.seek(0, QEDataStreamBase::kFromStart);
        QETslvRecordArchive archive(stream, false);
        readTable(archive, table);
    }
    {
        SCOPED_TRACE("XML");
        // The same table object serves again, so both archives are held to the same values and
        // differ only in the expectations stored with each case.
        XmlReader reader(xmlWritten([&](QERecordArchiveBase& a) { writeTable(a, table); }));
        ASSERT_EQ(reader.loaded, S_OK);
        readTable(reader.archive, table);
    }
}

// What the writer puts in the "vt" attribute and the text of each kind of value.
TEST(QEXmlRecordArchive, VariantElements) {
    CComPtr<TestObject> stranger;
    stranger.Attach(TestObject::create());
    CComVariant error = ofType(VT_ERROR);
    // This code is 0x80020004, which read as a signed 32-bit number is the -2147352572 expected
    // below.
    error.scode = DISP_E_PARAMNOTFOUND;
    // The times show the conversion: 3661 seconds are 01:01:01, and 5000000 nanoseconds are the
    // .005 after it. A type without a name gets an empty attribute and no text.
    const struct {
        const char* what;
        CComVariant value;
        const char* element;
    } cases[] = {
        {"empty", ofType(VT_EMPTY), "<v vt=\"VT_EMPTY\"></v>"},
        {"null", ofType(VT_NULL), "<v vt=\"VT_NULL\"></v>"},
        {"text", CComVariant(u"a<b"), "<v vt=\"VT_BSTR\"><![CDATA[a<b]]></v>"},
        {"date", CComVariant(dateOf(2024, 2, 29), VT_DATE), "<v vt=\"VT_DATE\">2024-02-29</v>"},
        {"date and time", CComVariant(dateOf(2024, 2, 29, 3661, 5000000), VT_DATE),
         "<v vt=\"VT_DATE\">2024-02-29 01:01:01.005</v>"},
        {"time of day", CComVariant(timeOf(3661, 5000000), VT_DATE),
         "<v vt=\"VT_DATE\">01:01:01.005</v>"},
        {"64-bit", CComVariant(int64_t(-5)), "<v vt=\"VT_I8\">-5</v>"},
        {"unsigned 64-bit", CComVariant(uint64_t(18446744073709551615ull)),
         "<v vt=\"VT_UI8\">18446744073709551615</v>"},
        {"error", error, "<v vt=\"VT_ERROR\">-2147352572</v>"},
        {"bytes", byteArrayValue({'a', 'b', 'c'}), "<v vt=\"VT_ARRAY_UI1\">YWJj</v>"},
        {"unnamed type", ofType(VT_I4 | VT_ARRAY), "<v vt=\"\"></v>"},
        {"object without id", objectValue(VT_UNKNOWN, stranger),
         "<v vt=\"VT_UNKNOWN\">0</v>"},
    };
    for (const auto& c : cases) {
        // The value is written outside any record, and no id source is passed, so the object can
        // only be written as 0.
        const std::string text =
            xmlWritten([&](QERecordArchiveBase& a) { a.writeVariant(kName, c.value, nullptr); });
        EXPECT_EQ(text, std::string(c.element) + "\r\n") << c.what;
    }
}

// ---- reading

TEST(QEXmlRecordArchive, ValuesAreReadInOrderByName) {
    const std::string document = "<Table><A>1</A><B>2</B><Inner><C>3</C></Inner></Table>";
    {
        XmlReader r(document);
        r.record();
        int32_t value = 0;
        // The loader asks for B while A comes next.
        const auto failure = thrownBy([&] { r.archive.readInt32(u"B", value); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->hr, kQEXmlInvalidFormat);
        EXPECT_EQ(failure->resId, 231u);
        // The element was taken all the same: B comes next.
        r.archive.readInt32(u"B", value);
        EXPECT_EQ(value, 2);
    }
    {
        XmlReader r(document);
        r.record();
        int32_t value = 0;
        r.archive.readInt32(u"A", value);
        r.archive.readInt32(u"B", value);
        r.record();
        EXPECT_EQ(r.tagName(), "Inner");
        r.archive.readInt32(u"C", value);
        EXPECT_EQ(value, 3);
        // Nothing left in Inner, nor after it in Table.
        EXPECT_EQ(failureOf([&] { r.archive.readInt32(u"D", value); }), kQEXmlInvalidFormat);
        // Running out of elements is the same failure for a record as for a value, and it leaves
        // the open record open. Inner must still be closed before reading goes on in Table.
        EXPECT_EQ(failureOf([&] { r.record(); }), kQEXmlInvalidFormat);
        r.archive.endReadRecord();
        EXPECT_EQ(failureOf([&] { r.record(); }), kQEXmlInvalidFormat);
        r.archive.endReadRecord();
    }
    {
        // Closing a record skips what was not read of it.
        XmlReader r(document);
        r.record();
        // A record can be opened on whatever element comes next, even on one that holds a plain
        // value, as the name A shows.
        r.record();
        EXPECT_EQ(r.tagName(), "A");
        r.archive.endReadRecord();
        r.record();
        EXPECT_EQ(r.tagName(), "B");
        r.archive.endReadRecord();
        int32_t value = 0;
        // The next element is Inner. The read does not search inside it for C but compares the
        // name of the next element and fails.
        EXPECT_EQ(failureOf([&] { r.archive.readInt32(u"C", value); }), kQEXmlInvalidFormat);
    }
}

TEST(QEXmlRecordArchive, TextsThatDoNotConvert) {
    // The numbers lie just outside their types: 256 for 8 bits, -1 for an unsigned type, and
    // 9223372036854775808, which is 2 to the power of 63, for a signed 64-bit one. Empty text is
    // no number rather than 0, and VT_RECORD has a name but cannot be read.
    const struct {
        const char* element;
        std::function<void(QERecordArchiveBase&)> read;
    } cases[] = {
        {"<v>x</v>", [](QERecordArchiveBase& a) { int32_t i; a.readInt32(kName, i); }},
        {"<v>256</v>", [](QERecordArchiveBase& a) { uint8_t i; a.readUInt8(kName, i); }},
        {"<v>-1</v>", [](QERecordArchiveBase& a) { uint32_t i; a.readUInt32(kName, i); }},
        {"<v>9223372036854775808</v>", [](QERecordArchiveBase& a) { int64_t i; a.readInt64(kName, i); }},
        {"<v></v>", [](QERecordArchiveBase& a) { double d; a.readDouble(kName, d); }},
        {"<v>maybe</v>", [](QERecordArchiveBase& a) { bool b; a.readBool(kName, b); }},
        {"<v vt=\"VT_I4\">x</v>", [](QERecordArchiveBase& a) { CComVariant v; a.readVariant(kName, v, nullptr); }},
        {"<v vt=\"VT_DATE\">2024-02-30</v>", [](QERecordArchiveBase& a) { CComVariant v; a.readVariant(kName, v, nullptr); }},
        {"<v vt=\"VT_RECORD\"></v>", [](QERecordArchiveBase& a) { CComVariant v; a.readVariant(kName, v, nullptr); }},
    };
    for (const auto& c : cases) {
        XmlReader r(std::string("<Table>") + c.element + "</Table>");
        ASSERT_EQ(r.loaded, S_OK) << c.element;
        r.record();
        const auto failure = thrownBy([&] { c.read(r.archive); });
        ASSERT_TRUE(failure) << c.element;
        EXPECT_EQ(failure->hr, kQEXmlInvalidFormat) << c.element;
    }
    // Base64 that is not: the layer's own failure.
    XmlReader r("<Table><v>abc</v></Table>");
    r.record();
    std::unique_ptr<BYTE[]> bytes;
    uint32_t count = 0;
    // Three characters are not a complete base64 group of four. The failure keeps its own code and
    // is not reported as kQEXmlInvalidFormat like the conversions above.
    EXPECT_EQ(failureOf([&] { r.archive.readBytes(kName, bytes, count); }), kQECodingFailed);
}

// Dates are read in the writer's form, and in the forms OLE Automation reads.
TEST(QEXmlRecordArchive, DateTexts) {
    // Digits after the point are a decimal fraction and not a count of milliseconds: .5 is 500 and
    // .25 is 250 milliseconds. The years 100 and 9999 are the ends of the range an OLE date
    // covers.
    const struct {
        const char* text;
        DATE date;
    } cases[] = {
        {"2024-02-29", dateOf(2024, 2, 29)},
        {"2024-02-29 13:05:09", dateOf(2024, 2, 29, 47109)},
        {"2024-02-29 13:05:09.250", dateOf(2024, 2, 29, 47109, 250000000)},
        {"2024-02-29 13:05:09.5", dateOf(2024, 2, 29, 47109, 500000000)},
        {"0100-01-01", dateOf(100, 1, 1)},
        {"9999-12-31 23:59:59.999", dateOf(9999, 12, 31, 86399, 999000000)},
        {"2/29/2024", dateOf(2024, 2, 29)},
        {"13:05:09", timeOf(47109)},
        {"13:05:09.25", timeOf(47109, 250000000)},
    };
    for (const auto& c : cases) {
        XmlReader r(std::string("<T><v vt=\"VT_DATE\">") + c.text + "</v></T>");
        r.record();
        CComVariant value;
        r.archive.readVariant(kName, value, nullptr);
        ASSERT_EQ(value.vt, VT_DATE) << c.text;
        // The doubles are compared exactly, so reading the text has to arrive at the very value
        // that the direct conversion gives.
        EXPECT_EQ(value.date, c.date) << c.text;
    }
}

TEST(QEXmlRecordArchive, ElementTexts) {
    // Blank text between elements is skipped, while blank text inside an element is its value.
    // CDATA sections join the text around them, comments vanish without splitting it, and a
    // carriage return survives because it is written as a character reference.
    XmlReader r("<T>\n  <a>   </a>\n  <b> x <![CDATA[<y>]]> z </b>\n  <c>one<!-- no -->two</c>\n"
                "  <d>&lt;&amp;&#13;&#x20AC;</d>\n  <e/>\n</T>");
    ASSERT_EQ(r.loaded, S_OK);
    r.record();
    const char* expected[] = {"   ", " x <y> z ", "onetwo", "<&\r€", ""};
    const char16_t* names[] = {u"a", u"b", u"c", u"d", u"e"};
    for (size_t i = 0; i < 5; ++i) {
        SWCharString text(u"stale");
        r.archive.readString(names[i], text);
        EXPECT_EQ(utf8(text.view()), expected[i]) << i;
    }
}

TEST(QEXmlRecordArchive, CollectionsCountTheirChildElements) {
    XmlReader r("<T>\n  <Tables/>\n  <Fields>\n    <!-- c -->\n    <F/>\n    <F/>\n  </Fields>\n"
                "  <Links/>\n</T>");
    r.record();
    // An empty collection counts 0 but is open all the same, so it needs its end call before the
    // next read.
    EXPECT_EQ(r.archive.readCollection(kQETagTables), 0u);
    r.archive.endReadCollection();
    // Only elements count; the comment and the line breaks between them do not.
    EXPECT_EQ(r.archive.readCollection(kQETagFields), 2u);
    r.archive.endReadCollection();
    // A collection of another name: the record is closed again.
    EXPECT_EQ(failureOf([&] { r.archive.readCollection(kQETagFields); }), E_FAIL);
    EXPECT_EQ(r.archive.openRecordCount(), 1u);
    // Although it was refused, the Links element has been taken, and nothing follows it in the
    // record.
    EXPECT_EQ(failureOf([&] { r.record(); }), kQEXmlInvalidFormat);
}

TEST(QEXmlRecordArchive, DocumentsThatDoNotLoad) {
    // Each text breaks one rule of XML: no root element, plain text, a wrong end tag, a second
    // root, a repeated attribute, an undefined entity, an unknown encoding, a forbidden control
    // character.
    const char* documents[] = {
        "",
        "not XML",
        "<Table><Name>x</Table>",
        "<Table></Table><Table/>",
        "<Table a=\"1\" a=\"2\"/>",
        "<Table>&undefined;</Table>",
        "<?xml version=\"1.0\" encoding=\"nonsense\"?><Table/>",
        "<Table>\x01</Table>",
    };
    for (const char* document : documents) {
        XmlReader r(document);
        EXPECT_EQ(r.loaded, kQEXmlLoadFailed) << document;
        // And the archive holds no document.
        EXPECT_EQ(failureOf([&] { r.record(); }), kQENoSource) << document;
    }
    // From a file: a missing one, one that does not parse, one that does.
    zxtest::TempFolder folder;
    // One archive takes all the loads below, which shows that a failed load does not keep a later
    // one from succeeding.
    QEXmlRecordArchive archive;
    const auto load = [&](const std::string& path) {
        return failureOf([&] { archive.loadDocument(CComVariant(zx::toUtf16(path))); });
    };
    EXPECT_EQ(load(folder.file("missing.xml")), kQEXmlLoadFailed);
    // The temporary stream closes the file at the end of the statement, so its content is complete
    // before the load.
    std::ofstream(folder.file("bad.xml")) << "<a>";
    EXPECT_EQ(load(folder.file("bad.xml")), kQEXmlLoadFailed);
    // The name holds a character outside ASCII, so the UTF-16 path in the variant has to be
    // converted correctly to reach the file.
    std::ofstream(folder.file("good ü.xml")) << "<Table id=\"5\"/>";
    EXPECT_EQ(load(folder.file("good ü.xml")), S_OK);
    QEPersistTag tag{};
    uint32_t id = 0;
    uint16_t version = 0;
    archive.readRecord(tag, id, version);
    EXPECT_EQ(id, 5u);
    // A source of another kind.
    EXPECT_EQ(failureOf([&] { archive.loadDocument(CComVariant(int32_t(3))); }), kQEXmlLoadFailed);
    EXPECT_EQ(failureOf([&] { archive.loadDocument(CComVariant()); }), kQEXmlLoadFailed);
}

TEST(QEXmlRecordArchive, NoDocumentNoSource) {
    QEXmlRecordArchive archive;
    QEPersistTag tag{};
    uint32_t id = 0;
    uint16_t version = 0;
    const auto failure = thrownBy([&] { archive.readRecord(tag, id, version); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->hr, kQENoSource);
    EXPECT_EQ(failure->resId, 229u);
}

TEST(QEXmlRecordArchive, AFailingStreamPassesItsFailure) {
    // The document is 200022 bytes long, so with the small reads set below the failure comes long
    // before its end.
    const std::string document = "<Table><v>" + std::string(200000, 'x') + "</v></Table>";
    CComPtr<zxtest::MemoryIStream> stream;
    stream.Attach(zxtest::MemoryIStream::create(Bytes(document.begin(), document.end())));
    stream->maxRead = 1000;
    stream->failAtCall = 5;
    stream->failure = STG_E_READFAULT;
    QEXmlRecordArchive archive;
    // The code of the stream itself comes out, not kQEXmlLoadFailed, so a caller can tell a read
    // error from a malformed document.
    EXPECT_EQ(failureOf([&] { archive.loadDocument(CComVariant(static_cast<IUnknown*>(stream.p))); }),
              STG_E_READFAULT);
    QEPersistTag tag{};
    uint32_t id = 0;
    uint16_t version = 0;
    // Nothing of the part already received is kept: the archive behaves as if no load had been
    // tried.
    EXPECT_EQ(failureOf([&] { archive.readRecord(tag, id, version); }), kQENoSource);
}

TEST(QEXmlRecordArchive, WritersAndReadersInTheirDirectionOnly) {
    // The constructor fixes the direction: without a writer an archive loads, with one it saves.
    // Calls for the other direction give E_UNEXPECTED, as does closing a record when none is open.
    QEXmlRecordArchive loading;
    EXPECT_EQ(failureOf([&] { loading.beginRecord(kQETagTable, 0, 2304); }), E_UNEXPECTED);
    EXPECT_EQ(failureOf([&] { loading.writeInt32(kName, 1); }), E_UNEXPECTED);
    EXPECT_EQ(failureOf([&] { loading.endReadRecord(); }), E_UNEXPECTED);
    QEMemoryDataStream stream(4096);
    QEXmlWriter writer(nullptr, stream, QEXmlWriter::kUtf8Output);
    QEXmlRecordArchive saving(writer);
    int32_t value = 0;
    EXPECT_EQ(failureOf([&] { saving.readInt32(kName, value); }), E_UNEXPECTED);
    EXPECT_EQ(failureOf([&] { saving.endRecord(); }), E_UNEXPECTED);
    EXPECT_EQ(failureOf([&] { saving.loadDocument(CComVariant(u"x")); }), E_UNEXPECTED);
}

// ---- documents that try too much

std::string nestedElements(size_t depth) {
    std::string document;
    document.reserve(depth * 8);
    for (size_t i = 0; i < depth; ++i)
        document += "<Row>";
    for (size_t i = 0; i < depth; ++i)
        document += "</Row>";
    return document;
}

TEST(QEXmlRecordArchive, DeepNestingFailsWhileParsing) {
    // A megabyte of start tags alone.
    std::string deep;
    // None of the tags is closed, and at three characters each there are about 350000 levels. The
    // steady clock keeps the limit below independent of changes to the system time.
    while (deep.size() < (1u << 20))
        deep += "<a>";
    const auto started = std::chrono::steady_clock::now();
    XmlReader r(deep);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(r.loaded, kQEXmlLoadFailed);

    // Closed properly, one level beyond what the archive reads fails to load as well.
    EXPECT_EQ(XmlReader(nestedElements(QEXmlRecordArchive::kMaxDocumentDepth + 1)).loaded,
              kQEXmlLoadFailed);
    // At the depth: records up to the bound of open records open; one more does not.
    XmlReader atBound(nestedElements(QEXmlRecordArchive::kMaxDocumentDepth));
    ASSERT_EQ(atBound.loaded, S_OK);
    // No record is closed in the loop, so each one opens inside the one before. The document must
    // be deeper than this bound; otherwise the extra call would fail for lack of an element, with
    // the same HRESULT.
    for (size_t i = 0; i < QERecordArchiveBase::kMaxOpenRecords; ++i)
        atBound.record();
    const auto failure = thrownBy([&] { atBound.record(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->hr, kQEXmlInvalidFormat);
    EXPECT_EQ(failure->resId, 231u);
}

// Whether the file was opened while the call ran, watched through inotify.
bool openedDuring(const std::string& path, const std::function<void()>& call) {
    // Without the non-blocking flag the read below would wait forever when the file was not
    // touched. With it the read returns -1 at once, which counts as not opened.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    // The watch must be in place before the call runs, and the file must already exist, or adding
    // it fails.
    EXPECT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_ACCESS), 0);
    call();
    alignas(inotify_event) char events[4096];
    const ssize_t n = read(watch, events, sizeof(events));
    close(watch);
    return n > 0;
}

TEST(QEXmlRecordArchive, ExternalEntitiesAndDtdsAreNeverRead) {
    zxtest::TempFolder folder;
    const std::string secret = folder.file("secret.txt");
    std::ofstream(secret) << "SECRET";
    const std::string dtd = folder.file("rules.dtd");
    std::ofstream(dtd) << "<!ENTITY e \"SECRET\">";
    // The documents refer outside in different ways: an entity by URL and by bare path, an
    // external DTD, a parameter entity, and a schema location.
    const std::string documents[] = {
        "<!DOCTYPE Table [<!ENTITY e SYSTEM \"file://" + secret +
            "\">]><Table><v>&e;</v></Table>",
        "<!DOCTYPE Table [<!ENTITY e SYSTEM \"" + secret + "\">]><Table><v>&e;</v></Table>",
        "<!DOCTYPE Table SYSTEM \"file://" + dtd + "\"><Table><v>&e;</v></Table>",
        "<!DOCTYPE Table [<!ENTITY % p SYSTEM \"file://" + dtd + "\"> %p;]><Table><v>x</v></Table>",
        "<Table xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:noNamespaceSchemaLocation=\"file://" +
            dtd + "\"><v>x</v></Table>",
    };
    // The watch sees a read.
    ASSERT_TRUE(openedDuring(secret, [&] { std::ifstream(secret).get(); }));
    for (const std::string& document : documents) {
        // One watch covers one file, so each document is loaded again for each of the two files.
        for (const std::string& watched : {secret, dtd}) {
            std::string text;
            const bool opened = openedDuring(watched, [&] {
                XmlReader r(document);
                // Either outcome is accepted, a refused load or a loaded document, as long as
                // neither file was opened and its content does not turn up in the value.
                if (r.loaded == S_OK) {
                    r.record();
                    SWCharString value;
                    if (failureOf([&] { r.archive.readString(kName, value); }) == S_OK)
                        text = utf8(value.view());
                } else {
                    EXPECT_EQ(r.loaded, kQEXmlLoadFailed);
                }
            });
            EXPECT_FALSE(opened) << document;
            EXPECT_EQ(text.find("SECRET"), std::string::npos) << document;
        }
    }
}

TEST(QEXmlRecordArchive, EntityExpansionIsBounded) {
    // Each entity repeats the one before ten times. The first holds 10 characters, b therefore
    // 100, and k, ten steps on, 10 to the power of 11, all from a document of roughly half a
    // kilobyte.
    std::string document = "<?xml version=\"1.0\"?>\n<!DOCTYPE T [\n<!ENTITY a \"aaaaaaaaaa\">\n";
    char previous = 'a';
    for (char name = 'b'; name <= 'k'; ++name) {
        document += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i)
            document += std::string("&") + previous + ";";
        document += "\">\n";
        previous = name;
    }
    document += "]>\n<T><v>&k;</v></T>";
    const auto started = std::chrono::steady_clock::now();
    XmlReader r(document);
    // The time limit matters as much as the result: full expansion could not finish within it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // The refusal comes from the load itself, before any value is read.
    EXPECT_EQ(r.loaded, kQEXmlLoadFailed);
}

} // namespace
