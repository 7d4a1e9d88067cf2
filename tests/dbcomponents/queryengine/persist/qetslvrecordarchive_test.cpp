// The binary record archive: the bytes it writes, every value read back over files, IStreams
// and memory, records skipped and nested, data of older writers, and hostile input.
#include "archivetesting.h"
#include "igetidforobject.h"
#include "igetobjectforid.h"
#include "memoryistream.h"
#include "persisttesting.h"
#include "qebuffereddatastream.h"
#include "qefiledatastream.h"
#include "qeistreamdatastream.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"
#include "qepersisttag.h"
#include "qetslvrecordarchive.h"
#include "tempfolder.h"

#include "atl/comptr.h"
#include "win/oleauto.h"
#include "win/safearray.h"
#include "win/variant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <set>

// The largest single allocation through operator new since the last reset: hostile counts must
// not size an allocation.
namespace {
// Constant-initialized, so operator new can use it even for allocations made before main begins.
std::atomic<size_t> g_largestAllocation{0};
void noteAllocation(size_t size) {
    size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    // A failed exchange loads the current value into seen. The loop ends when this size is stored
    // or another thread has noted one at least as large.
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
    }
}
} // namespace

// All kept out of line: inlined into a caller, the compiler would see memory of malloc handed to
// operator delete, or memory of a new expression handed to free.
[[gnu::noinline]] void* operator new(size_t size) {
    noteAllocation(size);
    // malloc may return null for zero bytes, but operator new must return a pointer, so at least
    // one byte is asked for.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](size_t size) {
    noteAllocation(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// The nothrow forms report failure as null instead of throwing, and count towards the largest
// allocation like the others.
[[gnu::noinline]] void* operator new(size_t size, const std::nothrow_t&) noexcept {
    noteAllocation(size);
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    noteAllocation(size);
    return std::malloc(size ? size : 1);
}
// Memory from the replaced operator new comes from malloc, so each form of delete must hand it to
// free.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

using NQLib500::SWCharString;
using zxtest::sameVariant;
using zxtest::TestIds;
using zxtest::TestObject;
using zxtest::Bytes;
using zxtest::failureOf;
using zxtest::hexBytes;
using zxtest::thrownBy;

// The first tag id that does not fit in ten bits; GoldenBytes shows the longer header it needs.
constexpr QEPersistTag kLongTag{1024, u"Long"};
constexpr QEPersistTag kLongerTag{40000, u"Longer"};
// Passed wherever a value's name is asked for. The golden bytes hold no trace of it: values are
// found by their order alone.
constexpr std::u16string_view kName = u"v";

Bytes bytesOf(QEMemoryDataStream& stream) {
    return Bytes(stream.getData(), stream.getData() + stream.length());
}

// Writes through a masked archive over a memory stream and returns the bytes.
Bytes written(const std::function<void(QETslvRecordArchive&)>& write, bool masking = true) {
    QEMemoryDataStream stream(65536);
    {
        // The archive ends with this scope, before the stream's bytes are copied out.
        QETslvRecordArchive archive(stream, true);
        archive.setMasking(masking);
        write(archive);
        // Each write function must close what it opens, because a record's length is known only at
        // its end.
        EXPECT_EQ(archive.openRecordCount(), 0u);
    }
    return bytesOf(stream);
}

// A loading archive over the bytes.
struct Reader {
    explicit Reader(Bytes data) : bytes(std::move(data)), stream(bytes.data(), bytes.size(), 0),
                                  archive(stream, false) {}
    // The order of these members matters: the stream points into bytes and the archive refers to
    // the stream, so each must be built after the one it uses. For the same reason a Reader must
    // stay where it was built.
    Bytes bytes;
    QEMemoryDataStream stream;
    QETslvRecordArchive archive;

    QEPersistTag tag{};
    // Not zero, so that reading an id of 0 is a visible change.
    uint32_t id = 99;
    uint16_t version = 0;
    void record() { archive.readRecord(tag, id, version); }
};

// ---- the bytes written

// Writes one empty record.
std::function<void(QETslvRecordArchive&)> emptyRecord(const QEPersistTag& tag, uint16_t version) {
    // The tag is captured by reference and must outlive the returned function; the tags passed in
    // are constants of the program.
    return [&tag, version](QETslvRecordArchive& a) {
        a.beginRecord(tag, 0, version);
        a.endRecord();
    };
}

// A header is a flag byte, the tag's low byte, further tag or version bytes if needed, and a
// big-endian length that covers the id and the values but not the header. For SessionEnd that is
// D8, 1E (30) and length 4, then the id 0. Masking XORs the content with the tag's low byte, so
// the four zeros appear as 1E.
TEST(QETslvRecordArchive, GoldenBytes) {
    struct Case {
        const char* what;
        std::function<void(QETslvRecordArchive&)> write;
        bool masking;
        const char* hex;
    };
    // The flag byte varies with the record: 0x20 marks a stored version, left out for 2304; 0x08
    // marks masking, so D8 becomes D0 without it. The low two bits hold tag bits 8 and 9: 1001 is
    // 0x3E9, giving DB and E9. Tag 1024 needs 0x04 and two more bytes. An empty string is the
    // count 1 and a zero byte.
    const Case cases[] = {
        {"SessionEnd",
         emptyRecord(kQETagSessionEnd, 2304), true, "D8 1E 00 00 00 04 1E 1E 1E 1E"},
        {"tag 1, version 2306",
         emptyRecord(kQETagSession, 2306), true, "F8 01 09 02 00 00 00 04 01 01 01 01"},
        {"tag 1001",
         emptyRecord(kQETagConnections, 2304), true, "DB E9 00 00 00 04 E9 E9 E9 E9"},
        {"tag 1024",
         emptyRecord(kLongTag, 2304), true, "DC 00 04 00 00 00 00 04 00 00 00 00"},
        {"empty string, unmasked",
         [](QETslvRecordArchive& a) {
             a.beginRecord(kQETagValue, 0, 2304);
             a.writeString(kName, SWCharString());
             a.endRecord();
         },
         false, "D0 0B 00 00 00 09 00 00 00 00 00 00 00 01 00"},
        {"nested",
         [](QETslvRecordArchive& a) {
             a.beginRecord(kQETagConnection, 3, 2306);
             a.beginRecord(kQETagProperty, 0, 2305);
             a.writeString(kName, SWCharString());
             a.endRecord();
             a.endRecord();
         },
         true,
         "F8 02 09 02 00 00 00 15 02 02 02 01 FA 0B 0B 03 02 02 02 0B 0B 0B 0B 0B 0B 0B 0B 0A 0B"},
    };
    // In the nested case masks add up by XOR. The child's header is masked with the parent's 02,
    // so F8 appears as FA; its content is masked with 02 ^ 09 = 0B. The outer length is 0x15 = 21:
    // 4 for the id, 8 for the child's header and 9 for its content.
    for (const Case& c : cases)
        EXPECT_EQ(written(c.write, c.masking), hexBytes(c.hex)) << c.what;
}

TEST(QETslvRecordArchive, TagsReadBackWithTheirVersions) {
    // The tags cover the three header forms: below 256, up to 1023 with its upper bits in the flag
    // byte, and above that with extra bytes.
    for (const QEPersistTag* tag : {&kQETagSession, &kQETagConnections, &kQETagParentChildQUIDMapping,
                                    &kLongTag, &kLongerTag}) {
        for (uint16_t version : {uint16_t(2304), uint16_t(2306), uint16_t(0xFFFF)}) {
            Reader r(written([&](QETslvRecordArchive& a) {
                a.beginRecord(*tag, 12345, version);
                a.endRecord();
            }));
            r.record();
            EXPECT_EQ(r.tag.id, tag->id);
            // Only the number of a tag is stored, so the name comes back empty and callers must
            // compare ids.
            EXPECT_EQ(r.tag.name[0], u'\0');
            EXPECT_EQ(r.id, 12345u);
            EXPECT_EQ(r.version, version);
            r.archive.endReadRecord();
            EXPECT_EQ(r.stream.tell(), r.stream.length());
        }
    }
}

TEST(QETslvRecordArchive, TheTagVocabulary) {
    EXPECT_EQ(kQEPersistTagCount, 57u);
    std::map<uint16_t, int> ids;
    std::set<std::u16string> names;
    for (const QEPersistTag* tag : kQEPersistTags) {
        ++ids[tag->id];
        names.insert(tag->name);
        // The two ranges hold 33 + 23 = 56 numbers, and 56 distinct ids are expected below, so no
        // number in them is free.
        EXPECT_TRUE((tag->id >= 1 && tag->id <= 33) || (tag->id >= 1001 && tag->id <= 1023));
    }
    EXPECT_EQ(names.size(), 57u);
    EXPECT_EQ(ids.size(), 56u);
    // Two of the 57 tags share the id 1023. Their names differ, but a reader cannot tell them
    // apart by the id.
    EXPECT_EQ(ids[1023], 2);
    EXPECT_EQ(kQETagTopNInfos.id, 1023);
    EXPECT_EQ(std::u16string(kQETagParentChildQUIDMapping.name), u"ParentChildQUIDMapping");
    EXPECT_EQ(kQETagSessionEnd.id, 30);
    EXPECT_EQ(kQETagConnectionParameters.id, 1022);
}

// ---- values round-tripped

SAFEARRAY* byteArray(const Bytes& bytes) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for a
    // length of zero.
    if (!bytes.empty())
        std::memcpy(array->pvData, bytes.data(), bytes.size());
    return array;
}

// A VARIANT to write and the one expected back.
struct VariantCase {
    // The two differ where the format does not keep a distinction, as with references, null
    // strings and unregistered objects.
    const char* what;
    VARIANT written;
    VARIANT expected;
};

// Holds the values to write and what they must read back as. write() and readAndCheck() have to go
// through them in the same order, since the data does not say which value comes next.
class ValueTable {
public:
    ValueTable() {
        registered = TestObject::create();
        stranger = TestObject::create();
        // Only this object has an id; the stranger shows what becomes of an object that ids does
        // not know.
        ids.add(registered, 7);
        // Longer than the 65536-byte window that roundTrip() buffers with. Every third character
        // takes three bytes in UTF-8, so characters also fall across window boundaries.
        longText.assign(70000, u'x');
        for (size_t i = 0; i < longText.size(); i += 3)
            longText[i] = char16_t(0x4E2D);
        // Spans more than three windows: 3 * 65536 = 196608, and 3393 bytes remain.
        bigBytes.resize(200001);
        for (size_t i = 0; i < bigBytes.size(); ++i)
            bigBytes[i] = uint8_t(i * 31);
        byRefLong = -42;
        VariantInit(&pointedTo);
        pointedTo.vt = VT_BSTR;
        pointedTo.bstrVal = SysAllocString(u"pointed");
        // Borrowed: no reference is added for this pointer, and the table's own reference keeps
        // the object alive.
        byRefObject = registered;
        build();
    }
    ~ValueTable() {
        for (VariantCase& c : variants) {
            // References point at members of this table, which the VARIANT does not own, and the
            // VT_VARIANT case holds a null pointer. Clearing is for values that own their content.
            if (!(c.written.vt & VT_BYREF) && c.written.vt != VT_VARIANT)
                VariantClear(&c.written);
            VariantClear(&c.expected);
        }
        // pointedTo goes after the loop, because a VARIANT in the table refers to it.
        VariantClear(&pointedTo);
        registered->Release();
        stranger->Release();
    }

    // Writes every value; the plain ones first, the VARIANTs after them.
    void write(QETslvRecordArchive& a) {
        a.writeInt8(kName, -128);
        a.writeUInt8(kName, 255);
        a.writeInt16(kName, -32768);
        a.writeUInt16(kName, 65535);
        a.writeInt32(kName, INT32_MIN);
        a.writeUInt32(kName, UINT32_MAX);
        a.writeInt64(kName, INT64_MIN + 1);
        a.writeDouble(kName, -0.0);
        a.writeDouble(kName, 6.02214076e23);
        a.writeBool(kName, true);
        a.writeBool(kName, false);
        a.writeEnum(kName, -7, nullptr);
        a.writeEnum(kName, 123456, nullptr);
        for (const SWCharString& s : strings)
            a.writeString(kName, s);
        // The empty array is written from a null pointer, which the count of 0 must make harmless.
        a.writeBytes(kName, nullptr, 0);
        const BYTE few[3] = {0, 0xFF, 0x80};
        a.writeBytes(kName, few, 3);
        a.writeBytes(kName, bigBytes.data(), uint32_t(bigBytes.size()));
        for (const VariantCase& c : variants)
            a.writeVariant(kName, c.written, &ids);
    }

    void readAndCheck(QETslvRecordArchive& a) {
        int8_t i8;
        uint8_t u8;
        int16_t i16;
        uint16_t u16;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
        double d;
        bool b;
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
        EXPECT_EQ(i64, INT64_MIN + 1);
        a.readDouble(kName, d);
        // -0.0 equals 0.0 in a comparison, so the sign bit is checked separately.
        EXPECT_TRUE(d == 0.0 && std::signbit(d));
        a.readDouble(kName, d);
        EXPECT_EQ(d, 6.02214076e23);
        a.readBool(kName, b);
        EXPECT_TRUE(b);
        a.readBool(kName, b);
        EXPECT_FALSE(b);
        a.readEnum(kName, i32, nullptr);
        EXPECT_EQ(i32, -7);
        a.readEnum(kName, i32, nullptr);
        EXPECT_EQ(i32, 123456);
        for (const SWCharString& s : strings) {
            // Starts with text so that reading the empty string has to replace it.
            SWCharString back(u"stale");
            a.readString(kName, back);
            EXPECT_EQ(back, s);
        }
        // Starts with a buffer and a count of 9; reading an empty array must reset both, to null
        // and 0.
        std::unique_ptr<BYTE[]> bytes(new BYTE[1]);
        uint32_t count = 9;
        a.readBytes(kName, bytes, count);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(bytes, nullptr);
        a.readBytes(kName, bytes, count);
        // Stops here on a wrong count, before bytes beyond a shorter buffer are looked at.
        ASSERT_EQ(count, 3u);
        EXPECT_EQ(bytes[1], 0xFF);
        a.readBytes(kName, bytes, count);
        ASSERT_EQ(count, bigBytes.size());
        EXPECT_EQ(std::memcmp(bytes.get(), bigBytes.data(), count), 0);
        for (const VariantCase& c : variants) {
            VARIANT back;
            VariantInit(&back);
            // The object id in the data is turned back into the object through the same table that
            // write() used.
            a.readVariant(kName, back, &ids);
            EXPECT_TRUE(sameVariant(back, c.expected)) << c.what << " vt " << back.vt;
            VariantClear(&back);
        }
    }

    TestObject* registered;
    TestObject* stranger;
    TestIds ids;

private:
    void add(const char* what, VARIANT w, VARIANT e) { variants.push_back({what, w, e}); }
    static VARIANT of(VARTYPE vt) {
        VARIANT v;
        VariantInit(&v);
        // Clears the value part, so types that hold a pointer start out as null.
        v.llVal = 0;
        v.vt = vt;
        return v;
    }
    static VARIANT text(const SWCharString& s) {
        VARIANT v = of(VT_BSTR);
        v.bstrVal = SysAllocStringLen(s.data(), UINT(s.length()));
        return v;
    }
    static VARIANT object(VARTYPE vt, TestObject* target) {
        VARIANT v = of(vt);
        v.pdispVal = target;
        // The VARIANT owns this reference and gives it back when the destructor clears it.
        target->AddRef();
        return v;
    }
    static VARIANT array(const Bytes& bytes) {
        VARIANT v = of(VT_ARRAY | VT_UI1);
        v.parray = byteArray(bytes);
        return v;
    }
    void build() {
        strings = {SWCharString(), SWCharString(u"plain ASCII"), SWCharString(u"Zürich €"),
                   SWCharString(u"\U0001F600 smile \U00010348"), SWCharString(longText)};
        VARIANT v = of(VT_EMPTY);
        add("empty", v, v);
        v = of(VT_NULL);
        add("null", v, v);
        v = of(VT_I2);
        v.iVal = -12345;
        add("I2", v, v);
        v = of(VT_BOOL);
        v.boolVal = VARIANT_TRUE;
        add("BOOL", v, v);
        v = of(VT_I4);
        v.lVal = -2000000000;
        add("I4", v, v);
        v = of(VT_ERROR);
        v.scode = E_FAIL;
        add("ERROR", v, v);
        v = of(VT_INT);
        v.intVal = 77;
        add("INT", v, v);
        v = of(VT_R4);
        v.fltVal = 1.25f;
        add("R4", v, v);
        v = of(VT_R8);
        v.dblVal = -1e-300;
        add("R8", v, v);
        v = of(VT_DATE);
        v.date = 45000.75;
        add("DATE", v, v);
        v = of(VT_CY);
        v.cyVal.int64 = -123456789012345;
        add("CY", v, v);
        // Each side gets its own copy of the string, because the destructor clears both; one
        // shared BSTR would be freed twice.
        for (const SWCharString& s : strings)
            add("BSTR", text(s), text(s));
        // The format does not tell a null BSTR from an empty one: both read back as empty.
        add("null BSTR", of(VT_BSTR), text(SWCharString()));
        add("registered DISPATCH", object(VT_DISPATCH, registered),
            object(VT_DISPATCH, registered));
        add("registered UNKNOWN", object(VT_UNKNOWN, registered), object(VT_UNKNOWN, registered));
        // An object without an id keeps its type but comes back as a null pointer.
        add("unregistered UNKNOWN", object(VT_UNKNOWN, stranger), of(VT_UNKNOWN));
        add("null UNKNOWN", of(VT_UNKNOWN), of(VT_UNKNOWN));
        // The DECIMAL shares its storage with the VARIANT's type, so its fields are set one at a
        // time; assigning a whole DECIMAL would overwrite vt.
        v = of(VT_DECIMAL);
        v.decVal.scale = 28;
        v.decVal.sign = DECIMAL_NEG;
        v.decVal.Hi32 = 0xFFFFFFFF;
        v.decVal.Lo64 = 0x0123456789ABCDEFull;
        add("DECIMAL", v, v);
        v = of(VT_I1);
        v.cVal = -1;
        add("I1", v, v);
        v = of(VT_UI1);
        v.bVal = 200;
        add("UI1", v, v);
        v = of(VT_UI2);
        v.uiVal = 60000;
        add("UI2", v, v);
        v = of(VT_UI4);
        v.ulVal = 4000000000u;
        add("UI4", v, v);
        v = of(VT_UINT);
        v.uintVal = 3000000000u;
        add("UINT", v, v);
        // As with strings, a null array comes back as an empty one.
        add("null byte array", of(VT_ARRAY | VT_UI1), array({}));
        add("byte array", array({1, 2, 3, 250}), array({1, 2, 3, 250}));
        add("large byte array", array(bigBytes), array(bigBytes));
        // A reference is followed when written, so the value itself comes back, without VT_BYREF.
        v = of(VT_BYREF | VT_I4);
        v.plVal = &byRefLong;
        VARIANT e = of(VT_I4);
        e.lVal = -42;
        add("by-reference I4", v, e);
        v = of(VT_BYREF | VT_VARIANT);
        v.pvarVal = &pointedTo;
        add("by-reference VARIANT", v, text(SWCharString(u"pointed")));
        v = of(VT_VARIANT);
        v.pvarVal = nullptr;
        add("nested null VARIANT", v, of(VT_EMPTY));
        // Although the object is registered, one given by reference reads back as null; compare
        // the direct DISPATCH case above.
        v = of(VT_BYREF | VT_DISPATCH);
        v.ppdispVal = &byRefObject;
        add("by-reference object", v, of(VT_DISPATCH));
    }

    std::vector<SWCharString> strings;
    std::u16string longText;
    Bytes bigBytes;
    std::vector<VariantCase> variants;
    LONG byRefLong;
    VARIANT pointedTo;
    IDispatch* byRefObject;
};

// Writes the table three records deep with a record after it, and reads it back.
void roundTrip(QEDataStreamBase& out, QEDataStreamBase& in, const std::function<void()>& rewind) {
    // The same table serves both halves, so the expected objects are the very ones that were
    // written.
    ValueTable table;
    {
        QEBufferedDataStream buffered(out, 65536);
        QETslvRecordArchive archive(buffered, true);
        archive.setMasking(true);
        archive.beginRecord(kQETagSession, 1, 2306);
        // The collection is given its number of items when it begins, and readCollection() must
        // return that number below.
        archive.beginCollection(kQETagConnections, 1, 2304);
        archive.beginRecord(kQETagConnection, 2, 2305);
        archive.beginRecord(kQETagProperty, 3, 2304);
        table.write(archive);
        archive.endRecord();
        archive.endRecord();
        archive.endCollection();
        archive.endRecord();
        archive.beginRecord(kQETagSessionEnd, 0, 2304);
        archive.endRecord();
        // Closed before rewind() runs, so that what is still in the window has reached the stream
        // that is read next.
        buffered.close();
    }
    // Whatever the kind of stream needs to be read from its start: a seek, a reopened file or a
    // reset position.
    rewind();
    QEBufferedDataStream buffered(in, 65536);
    QETslvRecordArchive archive(buffered, false);
    QEPersistTag tag{};
    uint32_t id;
    uint16_t version;
    archive.readRecord(tag, id, version);
    EXPECT_EQ(tag.id, 1);
    EXPECT_EQ(version, 2306);
    EXPECT_EQ(archive.readCollection(kQETagConnections), 1u);
    archive.readRecord(tag, id, version);
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(version, 2305);
    archive.readRecord(tag, id, version);
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(version, 2304);
    table.readAndCheck(archive);
    // The values read must use up the record exactly; a leftover would mean that a read took fewer
    // bytes than its write produced.
    EXPECT_EQ(archive.remainingInRecord(), 0u);
    archive.endReadRecord();
    archive.endReadRecord();
    archive.endReadCollection();
    archive.endReadRecord();
    archive.readRecord(tag, id, version);
    EXPECT_EQ(tag.id, kQETagSessionEnd.id);
    archive.endReadRecord();
    EXPECT_EQ(archive.openRecordCount(), 0u);
    uint8_t extra;
    // Nothing may follow the last record.
    EXPECT_EQ(buffered.read(&extra, 1), 0u);
}

TEST(QETslvRecordArchive, EveryValueRoundTripsOverMemory) {
    QEMemoryDataStream stream(65536);
    roundTrip(stream, stream, [&] { stream.seek(0, QEDataStreamBase::kFromStart); });
}

TEST(QETslvRecordArchive, EveryValueRoundTripsOverAFile) {
    zxtest::TempFolder folder;
    const SWCharString name = SWCharString::fromUtf8(folder.file("values.bin"));
    QEFileDataStream out;
    out.openForWriting(name, true);
    QEFileDataStream in;
    // The input is not open yet; the rewind step closes the output and then opens the same file
    // for reading.
    roundTrip(out, in, [&] {
        out.close();
        in.openForReading(name);
    });
}

TEST(QETslvRecordArchive, EveryValueRoundTripsOverAnIStreamWithShortReads) {
    CComPtr<zxtest::MemoryIStream> com;
    // Attach takes over the reference that create() returns, without adding another.
    com.Attach(zxtest::MemoryIStream::create());
    QEIStreamDataStream stream(com);
    roundTrip(stream, stream, [&] {
        com->position = 0;
        // From here on a read returns at most five bytes, less than an Int64, so larger values
        // have to be collected over several reads.
        com->maxRead = 5;
    });
}

// ---- skipping, older data, bounds

TEST(QETslvRecordArchive, UnreadValuesAndRecordsAreSkipped) {
    Reader r(written([](QETslvRecordArchive& a) {
        a.beginRecord(kQETagTable, 5, 2310);
        a.writeString(kName, SWCharString(u"newer value"));
        a.writeInt64(kName, 1);
        a.beginRecord(kQETagFields, 6, 2304);
        a.writeUInt32(kName, 9);
        a.endRecord();
        a.endRecord();
        a.beginRecord(kQETagIndex, 8, 2304);
        a.writeUInt16(kName, 0xBEEF);
        a.endRecord();
    }));
    r.record();
    EXPECT_EQ(r.id, 5u);
    // Nothing but the id has been read. Ending the record must pass over the string, the number
    // and the whole child, or the next header would be read from the middle of them.
    r.archive.endReadRecord();
    r.record();
    EXPECT_EQ(r.tag.id, kQETagIndex.id);
    EXPECT_EQ(r.id, 8u);
    uint16_t v;
    r.archive.readUInt16(kName, v);
    EXPECT_EQ(v, 0xBEEF);
    r.archive.endReadRecord();
    EXPECT_EQ(r.stream.tell(), r.stream.length());
}

TEST(QETslvRecordArchive, DataWrittenWithoutMasking) {
    Reader r(written(
        [](QETslvRecordArchive& a) {
            a.beginRecord(kQETagTable, 5, 2304);
            a.beginRecord(kQETagDatabaseField, 6, 2304);
            a.writeString(kName, SWCharString(u"name"));
            a.endRecord();
            a.endRecord();
        },
        false));
    // The flag byte without 0x08: the reader learns from the data, not from a setting, that
    // nothing is masked.
    EXPECT_EQ(r.bytes[0], 0xD0);
    r.record();
    r.record();
    EXPECT_EQ(r.id, 6u);
    SWCharString s;
    r.archive.readString(kName, s);
    EXPECT_EQ(s, u"name");
    r.archive.endReadRecord();
    r.archive.endReadRecord();
}

TEST(QETslvRecordArchive, OlderHeadersAndZeroTerminatedStrings) {
    // Flag 0x40: a one-byte length, zero-terminated strings, unmasked; inside it 0x88: a
    // two-byte length, masked with tag 0x0B, zero-terminated; then a record of length size 0.
    Bytes inner = {0x00, 0x00, 0x00, 0x07, 'h', 'i', 0xC3, 0xA9, 0x00, 0x00, 0x00, 0x00, 0x2A};
    for (auto& b : inner)
        b ^= 0x0B;
    // The outer length is 25: the id takes 4, "ab" and the empty string with their zeros 4, the
    // child's header 4, and its content 13.
    Bytes data = {0x40, 0x03, uint8_t(4 + 4 + 4 + inner.size()), 0, 0, 0, 1, 'a', 'b', 0, 0x00};
    data.insert(data.end(), {0x88, 0x0B, 0x00, uint8_t(inner.size())});
    data.insert(data.end(), inner.begin(), inner.end());
    // The upper two bits of the flag byte choose the size of the length field: 0x40 one byte, 0x80
    // two, 0xC0 four, and none here.
    data.insert(data.end(), {0x10, 0x05});
    Reader r(data);
    r.record();
    EXPECT_EQ(r.tag.id, 3);
    EXPECT_EQ(r.id, 1u);
    EXPECT_EQ(r.version, 2304);
    SWCharString s;
    r.archive.readString(kName, s);
    EXPECT_EQ(s, u"ab");
    r.archive.readString(kName, s);
    EXPECT_EQ(s, u"");
    r.record();
    EXPECT_EQ(r.tag.id, 0x0B);
    EXPECT_EQ(r.id, 7u);
    r.archive.readString(kName, s);
    EXPECT_EQ(s, u"hi\u00E9");
    uint32_t n;
    r.archive.readUInt32(kName, n);
    EXPECT_EQ(n, 42u);
    r.archive.endReadRecord();
    r.archive.endReadRecord();
    // A record with no length field is empty: even its id is past its end.
    EXPECT_EQ(failureOf([&] { r.record(); }), kQEPastRecordEnd);
}

TEST(QETslvRecordArchive, AValuePastTheRecordsEndConsumesNothing) {
    Reader r(written([](QETslvRecordArchive& a) {
        a.beginRecord(kQETagValue, 1, 2304);
        a.writeUInt8(kName, 1);
        a.writeUInt8(kName, 2);
        a.writeUInt8(kName, 3);
        a.endRecord();
    }));
    r.record();
    // Three bytes are left and four are wanted. The check comes before the read, so the same three
    // bytes can still be read one by one.
    const auto failure = thrownBy([&] {
        uint32_t v;
        r.archive.readUInt32(kName, v);
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->hr, kQEPastRecordEnd);
    EXPECT_EQ(failure->resId, kQEPastRecordEndMessage);
    EXPECT_EQ(r.archive.remainingInRecord(), 3u);
    for (uint8_t expected : {1, 2, 3}) {
        uint8_t v;
        r.archive.readUInt8(kName, v);
        EXPECT_EQ(v, expected);
    }
    r.archive.endReadRecord();
}

TEST(QETslvRecordArchive, DataEndingEarly) {
    Bytes data = written([](QETslvRecordArchive& a) {
        a.beginRecord(kQETagValue, 1, 2304);
        a.writeUInt32(kName, 1);
        a.endRecord();
    });
    // The record's length still promises the full number, so the record check passes and the
    // stream runs out; hence the end-of-data error and not the one for the record's end.
    data.resize(data.size() - 2);
    Reader r(data);
    r.record();
    const auto failure = thrownBy([&] {
        uint32_t v;
        r.archive.readUInt32(kName, v);
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->hr, kQEEndOfData);
    EXPECT_EQ(failure->resId, kQEEndOfDataMessage);
    Reader empty(Bytes{});
    EXPECT_EQ(failureOf([&] { empty.record(); }), kQEEndOfData);
}

TEST(QETslvRecordArchive, WrongDirectionAndMissingRecords) {
    QEMemoryDataStream stream(1024);
    QETslvRecordArchive saving(stream, true);
    uint32_t u;
    SWCharString s;
    QEPersistTag tag{};
    uint16_t version;
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(failureOf([&] { saving.readUInt32(kName, u); }), E_UNEXPECTED);
    EXPECT_EQ(failureOf([&] { saving.readRecord(tag, u, version); }), E_UNEXPECTED);
    EXPECT_EQ(failureOf([&] { saving.readVariant(kName, v, nullptr); }), E_UNEXPECTED);
    EXPECT_EQ(failureOf([&] { saving.endRecord(); }), E_UNEXPECTED);
    v.vt = VT_I8;
    EXPECT_EQ(failureOf([&] { saving.writeVariant(kName, v, nullptr); }), E_UNEXPECTED);
    v.vt = VT_ARRAY | VT_I4;
    EXPECT_EQ(failureOf([&] { saving.writeVariant(kName, v, nullptr); }), E_UNEXPECTED);
    // The refused calls, unsupported types included, have written nothing.
    EXPECT_EQ(stream.length(), 0);
    EXPECT_EQ(saving.getFormat(), 1u);

    Reader r(Bytes{0, 0, 0, 0});
    EXPECT_EQ(failureOf([&] { r.archive.writeUInt32(kName, 1); }), E_UNEXPECTED);
    EXPECT_EQ(failureOf([&] { r.archive.beginRecord(kQETagValue, 0, 2304); }), E_UNEXPECTED);
    EXPECT_EQ(failureOf([&] { r.archive.writeString(kName, s); }), E_UNEXPECTED);
    // No record open.
    EXPECT_EQ(failureOf([&] { r.archive.readUInt32(kName, u); }), E_UNEXPECTED);
    EXPECT_EQ(failureOf([&] { r.archive.readString(kName, s); }), E_UNEXPECTED);
    EXPECT_EQ(failureOf([&] { r.archive.endReadRecord(); }), E_UNEXPECTED);
    EXPECT_EQ(failureOf([&] { r.archive.remainingInRecord(); }), E_UNEXPECTED);
    // Nor have the refused reads and writes moved the stream of the loading archive.
    EXPECT_EQ(r.stream.tell(), 0);
}

TEST(QETslvRecordArchive, AnUnknownTypeIsRefusedWhenRead) {
    Bytes data = written(
        [](QETslvRecordArchive& a) {
            a.beginRecord(kQETagValue, 1, 2304);
            // Builds a VARIANT by hand, its type in two bytes and then the value, since
            // writeVariant() refuses to write this type.
            a.writeUInt16(kName, VT_I8);
            a.writeInt64(kName, 5);
            a.endRecord();
        },
        false);
    Reader r(data);
    r.record();
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(failureOf([&] { r.archive.readVariant(kName, v, nullptr); }), E_UNEXPECTED);
    // On refusal the caller's VARIANT stays empty and needs no clearing.
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(QETslvRecordArchive, OpenRecordsAreBoundedInWriting) {
    QEMemoryDataStream stream(65536);
    QETslvRecordArchive archive(stream, true);
    for (size_t i = 0; i < QERecordArchiveBase::kMaxOpenRecords; ++i)
        archive.beginRecord(kQETagRangeInfoNode, 0, 2304);
    // One record more than the bound is refused; those already open can still be ended, and their
    // data reads back below.
    EXPECT_EQ(failureOf([&] { archive.beginRecord(kQETagRangeInfoNode, 0, 2304); }), E_UNEXPECTED);
    for (size_t i = 0; i < QERecordArchiveBase::kMaxOpenRecords; ++i)
        archive.endRecord();
    // The deepest nesting allowed reads back.
    Reader r(bytesOf(stream));
    for (size_t i = 0; i < QERecordArchiveBase::kMaxOpenRecords; ++i)
        r.record();
    for (size_t i = 0; i < QERecordArchiveBase::kMaxOpenRecords; ++i)
        r.archive.endReadRecord();
}

TEST(QETslvRecordArchive, ARecordOfFourGigabytesIsRefused) {
    // The counting stream keeps no bytes; the unmasked top-level record writes straight to it.
    static const BYTE anything[1] = {0};
    // The record's length is the id (4), the byte count (4) and the payload. The first payload
    // gives UINT32_MAX - 1, which is accepted; the second gives UINT32_MAX, which is refused.
    for (uint32_t payload : {uint32_t(UINT32_MAX - 4 - 4 - 1), uint32_t(UINT32_MAX - 4 - 4)}) {
        zxtest::CountingDataStream stream;
        QETslvRecordArchive archive(stream, true);
        archive.beginRecord(kQETagValue, 0, 2304);
        // One byte stands for nearly 4 GB. This works only while nothing reads the bytes, so
        // masking must stay off here.
        archive.writeBytes(kName, anything, payload);
        const HRESULT hr = failureOf([&] { archive.endRecord(); });
        EXPECT_EQ(hr, payload == UINT32_MAX - 9 ? S_OK : E_UNEXPECTED) << payload;
    }
}

TEST(QETslvRecordArchive, LengthPatchedBackAcrossAWindowBoundary) {
    const Bytes big(100000, 0x33);
    QEMemoryDataStream stream(65536);
    {
        // With a window of 256 bytes, both length fields have long left it when their records end,
        // so they must be patched in the stream below, under the right mask.
        QEBufferedDataStream buffered(stream, 256);
        QETslvRecordArchive archive(buffered, true);
        archive.setMasking(true);
        archive.beginRecord(kQETagRowset, 0, 2304);
        archive.beginRecord(kQETagRow, 4, 2304);
        archive.writeBytes(kName, big.data(), uint32_t(big.size()));
        archive.endRecord();
        archive.writeUInt32(kName, 77);
        archive.endRecord();
        buffered.close();
    }
    Reader r(bytesOf(stream));
    r.record();
    // The child's header, its id and count and bytes, and the value after it.
    EXPECT_EQ(r.archive.remainingInRecord(), 6u + 4 + 4 + big.size() + 4);
    r.record();
    // Only the child's id is read; ending it skips the 100000 bytes, and 77 must come next.
    EXPECT_EQ(r.id, 4u);
    r.archive.endReadRecord();
    uint32_t v;
    r.archive.readUInt32(kName, v);
    EXPECT_EQ(v, 77u);
    r.archive.endReadRecord();
}

// ---- hostile input

class QETslvHostileInput : public ::testing::Test {
protected:
    // Reads with the archive and returns the failure; the largest allocation stays small.
    HRESULT readFails(const Bytes& data, const std::function<void(Reader&)>& read) {
        Reader r(data);
        // Reset after the Reader has its copy of the data, so that only allocations made while
        // reading count.
        g_largestAllocation = 0;
        const HRESULT hr = failureOf([&] { read(r); });
        EXPECT_LT(g_largestAllocation.load(), size_t(256 * 1024));
        return hr;
    }
};

// What a hostile input is read with after its first record header.
enum class Then { String, ByteValue, Variant, Collection, Record };

TEST_F(QETslvHostileInput, CountsAndLengthsBeyondTheData) {
    struct Case {
        const char* what;
        const char* hex;
        Then then;
        HRESULT expected;
    };
    // A count is checked against its record first, then against the data. In the first two cases
    // the record claims 0xFFFFFFFF bytes, leaving 0xFFFFFFF7 after id and count, so 0xFFFFFFF0
    // fits and only the end of the data stops it. In the third, the record of 10 has 2 bytes left
    // and the count fails at once.
    const Case cases[] = {
        {"twenty bytes claiming a 4 GB string",
         "D0 0B FF FF FF FF 00 00 00 00 FF FF FF F0 41 42 43 44 45 46", Then::String,
         kQEEndOfData},
        {"twenty bytes claiming 4 GB of bytes",
         "D0 0B FF FF FF FF 00 00 00 00 FF FF FF F0 41 42 43 44 45 46", Then::ByteValue, kQEEndOfData},
        {"a string count beyond its record", "D0 0B 00 00 00 0A 00 00 00 00 FF FF FF F0 41 42",
         Then::String, kQEPastRecordEnd},
        {"a negative byte-array count", "D0 0B 00 00 00 0A 00 00 00 00 20 11 FF FF FF FF",
         Then::Variant, kQEPastRecordEnd},
        {"a 2 GB byte array in a record claiming 4 GB",
         "D0 0B FF FF FF F0 00 00 00 00 20 11 7F FF FF FF 00", Then::Variant, kQEEndOfData},
        {"a collection count beyond its record", "D0 0B 00 00 00 0A 00 00 00 00 00 00 00 03 00 00",
         Then::Collection, kQEPastRecordEnd},
        {"a child longer than its parent",
         "D0 02 00 00 00 0E 00 00 00 01 D0 03 00 00 00 64 00 00 00 02", Then::Record,
         kQEPastRecordEnd},
        {"a child whose header passes its parent's end",
         "D0 02 00 00 00 07 00 00 00 01 D0 03 00 00 00 00", Then::Record, kQEPastRecordEnd},
    };
    // In the child cases the parent sets the limit. A length of 14 leaves 10 after the id: 6 for
    // the child's header and 4 for its content, while the child claims 100. A length of 7 leaves
    // 3, too few for the header.
    for (const Case& c : cases) {
        EXPECT_EQ(readFails(hexBytes(c.hex),
                            [&](Reader& r) {
                                r.record();
                                SWCharString text;
                                std::unique_ptr<BYTE[]> bytes;
                                uint32_t count;
                                VARIANT v;
                                VariantInit(&v);
                                switch (c.then) {
                                case Then::String:
                                    r.archive.readString(kName, text);
                                    break;
                                case Then::ByteValue:
                                    r.archive.readBytes(kName, bytes, count);
                                    break;
                                case Then::Variant:
                                    r.archive.readVariant(kName, v, nullptr);
                                    break;
                                case Then::Collection:
                                    r.archive.readCollection(kQETagValues);
                                    break;
                                case Then::Record:
                                    r.record();
                                    break;
                                }
                            }),
                  c.expected)
            << c.what;
    }
}

TEST_F(QETslvHostileInput, TenThousandNestedHeaders) {
    const size_t depth = 10000;
    Bytes data;
    data.reserve(depth * 10);
    for (size_t i = 0; i < depth; ++i) {
        // Each level takes 10 bytes, 6 of header and 4 of id, and a record's length leaves out its
        // own header. The outermost has 10000 * 10 - 6 = 99994, the innermost 4. The lengths are
        // therefore all valid, and only the bound on open records can refuse the data.
        const uint32_t length = uint32_t((depth - i) * 10 - 6);
        data.insert(data.end(), {0xD0, 0x18, uint8_t(length >> 24), uint8_t(length >> 16),
                                 uint8_t(length >> 8), uint8_t(length), 0, 0, 0, 0});
    }
    size_t opened = 0;
    EXPECT_EQ(readFails(data,
                        [&](Reader& r) {
                            // Left by the exception of the record() call that goes over the bound,
                            // so opened counts the calls that succeeded.
                            for (;;) {
                                r.record();
                                ++opened;
                            }
                        }),
              E_UNEXPECTED);
    EXPECT_EQ(opened, QERecordArchiveBase::kMaxOpenRecords);
}

} // namespace
