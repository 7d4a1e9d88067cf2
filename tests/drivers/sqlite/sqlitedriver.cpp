/*
 * Wraps the driver's C entry points so that a test can log on, execute, read and compare in a few
 * lines. The module is resolved once in driver(), and the calls into it go through that table. A
 * Rowset is executed on a Connection's handle; rows() binds its columns first, then reads record
 * by record and turns each value into text through valueText. Errors pass through outcomeOf, which
 * copies what it needs and frees the chain. A Rowset does not keep its Connection alive, so the
 * connection must be declared first.
 */
#include "sqlitedriver.h"

#include "win/globalmem.h"
#include "win/utf.h"
#include "zxdb_shared/zxdb_datehelpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sqlitetest {

// The static makes the load happen on the first call only. If the module cannot be loaded, each
// pointer in the table stays null and the failure recorded here carries the reason.
const EntryPoints& driver() {
    static const EntryPoints entryPoints = [] {
        void* module = dlopen(ZXSQLITE_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            ADD_FAILURE() << dlerror();
            return EntryPoints{};
        }
        EntryPoints resolved;
// ZXDB_ENTRY_POINTS applies this to the same list that declares the members of EntryPoints, so an
// entry point added there is looked up here as well. A name the module does not export gives null.
#define ZXSQLITE_TEST_RESOLVE(number, name, ret, params)                                           \
    resolved.name = reinterpret_cast<Pfn##name>(dlsym(module, #name));
        ZXDB_ENTRY_POINTS(ZXSQLITE_TEST_RESOLVE)
#undef ZXSQLITE_TEST_RESOLVE
        return resolved;
    }();
    return entryPoints;
}

std::string samplePath() {
    return ZXSQLITE_SAMPLE_DB;
}

std::u16string u16(const std::string& text) {
    return zx::toUtf16(text);
}

std::string u8(const std::u16string& text) {
    return zx::toUtf8(text);
}

// The message is copied before the whole chain is freed through its first link; a null chain
// leaves an empty message and 0 links.
Outcome outcomeOf(DbResult code, DbErrorInfo* chain) {
    Outcome outcome;
    outcome.code = code;
    if (chain) {
        outcome.message = chain->message ? chain->message : u"";
        outcome.nativeError = chain->nativeError;
        for (DbErrorInfo* link = chain; link; link = link->next)
            ++outcome.links;
        EXPECT_EQ(DbErr_NoError, driver().DbFreeErrorInfo(chain));
    }
    return outcome;
}

Logon::Logon() {
    InitDbLogonInfo(&info_);
}

Logon::Logon(const std::string& dataFile) : Logon() {
    set(u"Data File", u16(dataFile));
}

Logon::~Logon() {
    FreeDbLogonInfo(&info_);
}

Logon& Logon::set(const std::u16string& name, const std::u16string& value) {
    DbProperty property;
    InitDbProperty(&property);
    property.propertyName = DuplicateWideString(name.c_str());
    property.valueType = QEStringValue;
    SetDbValueBuffer(property.value, QEStringValue, DuplicateWideString(value.c_str()), false);
    AddDbPropertyCopy(info_.logonProperties, &property);
    // The list got a copy of the property, so the local one and its duplicated strings are
    // released here.
    FreeDbProperty(&property);
    return *this;
}

// The temporary Logon is destroyed as soon as the delegated constructor has finished, so nothing
// of it may be needed once logged on.
Connection::Connection() : Connection(Logon(samplePath())) {}

Connection::Connection(const Logon& logon, const char16_t* currentDirectory) {
    DbLogonInfo* updated = nullptr;
    DbErrorInfo* chain = nullptr;
    DbResult code = driver().DbLogonServer2(logon.info(), &updated, nullptr, currentDirectory, 1033,
                                            1033, &handle_, &chain);
    outcome_ = outcomeOf(code, chain);
    EXPECT_EQ(nullptr, updated) << "the driver never replaces the logon properties";
    if (code != DbErr_NoError) {
        EXPECT_EQ(nullptr, handle_) << "a failed logon leaves no handle";
    }
}

Connection::~Connection() {
    if (handle_) {
        DbErrorInfo* chain = nullptr;
        EXPECT_EQ(DbErr_NoError, driver().DbLogoffServer(handle_, &chain));
        outcomeOf(0, chain);
    }
}

Rowset::Rowset(const Connection& connection, uint32_t queryType,
               const DbQueryDefinition* definition, const DbQueryOptions* options,
               const char16_t* commandText) {
    DbErrorInfo* chain = nullptr;
    DbResult code =
        driver().DbExecuteQueryEx(connection.handle(), queryType, definition, options, commandText,
                                  0, 0, nullptr, &handle_, nullptr, &chain);
    // A failed execution is kept, not reported, so that a test can expect it; ok() tells whether
    // there is a handle to read from.
    outcome_ = outcomeOf(code, chain);
    if (code != DbErr_NoError) {
        EXPECT_EQ(nullptr, handle_) << "a failed execution leaves no handle";
    }
}

Rowset::~Rowset() {
    if (handle_) {
        DbErrorInfo* chain = nullptr;
        EXPECT_EQ(DbErr_NoError, driver().DbCloseRowset(handle_, &chain));
        outcomeOf(0, chain);
    }
}

Outcome Rowset::read(uint32_t direction, DbBookmark bookmark) const {
    DbReadOptions options;
    InitDbReadOptions(&options);
    options.readFlag = 1;
    DbErrorInfo* chain = nullptr;
    DbResult code = driver().DbReadRecord(handle_, direction, bookmark, &options, &chain);
    return outcomeOf(code, chain);
}

DbFieldBinding Rowset::bind(uint32_t ordinal) const {
    DbClientBinding binding;
    binding.bindingKind = DbBinding_ByOrdinal;
    binding.ordinal = ordinal;
    DbFieldBinding handle = nullptr;
    Outcome outcome = outcomeOfCall([&](DbErrorInfo** chain) {
        return driver().DbBindToField(handle_, &binding, &handle, chain);
    });
    EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
    return handle;
}

std::string numberText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Works on bytes, so in the C locale a letter of two UTF-8 bytes gives two underscores. The cast
// is needed because isalnum must not be given a negative char.
std::string testName(const char* caseName) {
    std::string name;
    for (const char* p = caseName; *p; ++p)
        name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    return name;
}

std::string hexText(const void* data, size_t size) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 15]);
    }
    return text;
}

namespace {

template <class T>
T load(const void* buffer) {
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

std::string twoDigits(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", int(value));
    return text;
}

std::string dateText(const DbDateTime& value) {
    int16_t year = 0;
    int16_t month = 0;
    int16_t day = 0;
    GetDbDateYMD(&value, &year, &month, &day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(year), int(month), int(day));
    return text;
}

// 37230 seconds give 10, then 620 % 60 = 20, then 30, so 10:20:30. Seconds of -1, a value without
// a time, come out as 00:00:-1 and so do not compare equal to midnight.
std::string timeText(const DbDateTime& value) {
    return twoDigits(value.seconds / 3600) + ":" + twoDigits(value.seconds / 60 % 60) + ":" +
           twoDigits(value.seconds % 60);
}

} // namespace

std::string valueText(const void* buffer, uint32_t valueType) {
    switch (valueType) {
    case QEInt8sValue:
        return std::to_string(load<int8_t>(buffer));
    case QEInt8uValue:
        return std::to_string(load<uint8_t>(buffer));
    case QEInt16sValue:
        return std::to_string(load<int16_t>(buffer));
    case QEInt16uValue:
        return std::to_string(load<uint16_t>(buffer));
    case QEInt32sValue:
        return std::to_string(load<int32_t>(buffer));
    case QEInt32uValue:
        return std::to_string(load<uint32_t>(buffer));
    case QEInt64sValue:
        return std::to_string(load<int64_t>(buffer));
    case QEInt64uValue:
        return std::to_string(load<uint64_t>(buffer));
    case QENumberValue:
        return numberText(load<double>(buffer));
    case QECurrencyValue:
        // Currency is an integer of ten-thousandths: 20001 gives 2.0001.
        return numberText(double(load<int64_t>(buffer)) / 10000.0);
    case QEBooleanValue:
        // Just 1 counts as true, so another nonzero value shows up as 0.
        return load<uint16_t>(buffer) == 1 ? "1" : "0";
    case QEDateValue:
        return dateText(load<DbDateTime>(buffer));
    case QETimeValue:
        return timeText(load<DbDateTime>(buffer));
    case QEDatetimeValue: {
        auto value = load<DbDateTime>(buffer);
        return dateText(value) + " " + timeText(value);
    }
    case QEStringValue:
    case QEMemoValue:
        return u8(static_cast<const char16_t*>(buffer));
    case QEDecimalValue: {
        auto decimal = load<DECIMAL>(buffer);
        // The 96-bit magnitude is Hi32 times 2 to the 64th plus Lo64, then divided by ten to the
        // scale: 12345 with scale 3 gives 12.345. The sign is kept apart from the magnitude.
        double value = double(decimal.Lo64) + double(decimal.Hi32) * 18446744073709551616.0;
        value /= std::pow(10.0, decimal.scale);
        return numberText(decimal.sign ? -value : value);
    }
    case QEBlobValue: {
        if (!buffer)
            return "";
        HGLOBAL blob = const_cast<void*>(buffer);
        const void* data = GlobalLock(blob);
        std::string text = hexText(data, GlobalSize(blob));
        GlobalUnlock(blob);
        return text;
    }
    default:
        ADD_FAILURE() << "no text for the value type " << valueType;
        return "?";
    }
}

std::string Rowset::value(DbFieldBinding column, uint32_t valueType, Outcome* failure) const {
    alignas(8) unsigned char block[1024] = {};
    void* buffer = block;
    uint16_t isNull = 1;
    uint32_t returnedType = QEUnknownValue;
    uint32_t flags = 0;
    DbErrorInfo* chain = nullptr;
    DbResult code = driver().DbReadFieldValue(handle_, column, valueType, 0, &buffer, sizeof block,
                                              &isNull, &returnedType, &flags, &chain);
    Outcome outcome = outcomeOf(code, chain);
    if (failure)
        *failure = outcome;
    // With an outcome to fill, the failure is the caller's to judge; without one it fails the
    // test.
    if (code != DbErr_NoError) {
        if (!failure)
            ADD_FAILURE() << "reading a value failed: " << u8(outcome.message);
        return "<failed>";
    }
    if (isNull == 1)
        return "NULL";
    // The type the driver reports decides how the bytes are read, because a request for
    // QEUnknownValue leaves the choice to it. The text has to be made before the memory is freed
    // below.
    std::string text = valueText(buffer, returnedType);
    // buffer is a global-memory handle here, which goes to DbFreeBlob; it must not reach
    // DbFreeFieldValue.
    if (returnedType == QEBlobValue) {
        if (buffer) {
            EXPECT_EQ(DbErr_NoError, driver().DbFreeBlob(buffer));
        }
        return text;
    }
    // Memory is handed back only if the driver replaced the pointer and did not flag it as its own
    // to keep; block is on this stack.
    if (buffer != block && !(flags & DbValue_DoNotFreeBuffer)) {
        EXPECT_EQ(DbErr_NoError, driver().DbFreeFieldValue(buffer));
    }
    return text;
}

std::vector<std::vector<std::string>> Rowset::rows(const std::vector<uint32_t>& valueTypes) const {
    std::vector<DbFieldBinding> bindings;
    // Ordinals count from 1, so valueTypes[0] belongs to column 1. The bindings are made once and
    // used for each record.
    for (size_t i = 0; i < valueTypes.size(); ++i)
        bindings.push_back(bind(uint32_t(i + 1)));
    std::vector<std::vector<std::string>> rows;
    for (uint32_t direction = DbRead_First;; direction = DbRead_Next) {
        Outcome outcome = read(direction);
        if (outcome.code == DbErr_EndOfData)
            break;
        // Stopping here also keeps a lasting error from looping forever; the rows read so far are
        // returned.
        if (outcome.code != DbErr_NoError) {
            ADD_FAILURE() << "reading a record failed: " << u8(outcome.message);
            break;
        }
        std::vector<std::string> row;
        for (size_t i = 0; i < valueTypes.size(); ++i)
            row.push_back(value(bindings[i], valueTypes[i]));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace sqlitetest
