// Test support for the driver-support library: text helpers, a recorder of assertion reports,
// records on the heap with exactly a given size, and a reference-counted interface.
#ifndef ZXDB_TEST_SUPPORT_TESTING_H
#define ZXDB_TEST_SUPPORT_TESTING_H

#include "zxdb_shared/zxdb_support.h"

#include "win/globalmem.h"
#include "win/unknwn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zxdbtest {

// A new heap string as the records own them.
inline DbChar* heapText(std::u16string_view text) {
    const std::u16string copy(text);
    return DuplicateWideString(copy.c_str());
}

inline std::u16string textOf(const DbChar* text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// Gives a heap string back to the C heap at the end of the scope.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
using HeapText = std::unique_ptr<DbChar, FreeDeleter>;

struct AssertionReport {
    std::string source;
    std::string expression;
    bool operator==(const AssertionReport&) const = default;
};

inline void PrintTo(const AssertionReport& report, std::ostream* os) {
    *os << report.source << ": " << report.expression;
}

// Records the assertion reports made while it lives.
class AssertionLog {
public:
    AssertionLog() : previous_(SetDbAssertionHandler(&AssertionLog::record)) { reports().clear(); }
    ~AssertionLog() { SetDbAssertionHandler(previous_); }
    AssertionLog(const AssertionLog&) = delete;
    AssertionLog& operator=(const AssertionLog&) = delete;

    static std::vector<AssertionReport>& reports() {
        static std::vector<AssertionReport> list;
        return list;
    }

private:
    static void record(const char* source, int32_t, const char* expression) {
        reports().push_back({source, expression});
    }
    DbAssertionHandler previous_;
};

// A heap block of exactly `size` bytes holding the first bytes of `full`, its size field set to
// `size`: reading past it is a heap overflow that AddressSanitizer reports.
template <class Record>
std::unique_ptr<Record, FreeDeleter> exactSize(const Record& full, uint32_t size) {
    void* block = std::malloc(size);
    std::memcpy(block, &full, size < sizeof(Record) ? size : sizeof(Record));
    std::memcpy(block, &size, sizeof(size));
    return std::unique_ptr<Record, FreeDeleter>(static_cast<Record*>(block));
}

// An interface that counts its references.
class CountedUnknown : public IUnknown {
public:
    virtual ~CountedUnknown() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    ULONG references = 1;
};

// A new heap value buffer of a fixed-size type holding `content`.
template <class T>
void* heapBuffer(T content) {
    void* buffer = std::malloc(sizeof(T));
    std::memcpy(buffer, &content, sizeof(T));
    return buffer;
}

template <class T>
T bufferContent(const void* buffer) {
    T content;
    std::memcpy(&content, buffer, sizeof(T));
    return content;
}

// A value on the heap holding a scalar of a fixed-size type.
template <class T>
DbValue* newScalar(uint32_t valueType, T content) {
    auto* value = static_cast<DbValue*>(std::calloc(1, sizeof(DbValue)));
    InitDbValueWithBuffer(value, valueType, heapBuffer(content), false);
    return value;
}

inline DbValue* newTextValue(std::u16string_view text) {
    auto* value = static_cast<DbValue*>(std::calloc(1, sizeof(DbValue)));
    InitDbValueWithBuffer(value, QEStringValue, heapText(text), false);
    return value;
}

inline void deleteValue(DbValue* value) {
    FreeDbValue(value);
    std::free(value);
}

// A record in the test's own memory whose contents are released at the end of the scope.
template <class Record, void (*Release)(Record*)>
struct Scoped {
    Scoped() : record{} {}
    ~Scoped() { Release(&record); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    Record* operator->() { return &record; }
    Record* get() { return &record; }
    Record record;
};

} // namespace zxdbtest

#endif
