// Builds the driver records the module hands out, and frees them when they come back. Every
// block comes from the allocation tracker. A record of an older size is allocated with exactly
// that size and holds only the fields it covers, so a reader that reads past its size is caught
// under AddressSanitizer.
#ifndef ZXDB_FAKE_DRIVERRECORDS_H
#define ZXDB_FAKE_DRIVERRECORDS_H

#include "allocationtracker.h"
#include "faketable.h"
#include "scriptrule.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

// True when the record's size covers the whole field.
#define ZXFAKE_COVERS(record, field)                                                               \
    (offsetof(std::remove_cvref_t<decltype(*(record))>, field) + sizeof((record)->field) <=        \
     (record)->size)

namespace zxfake {

// The oldest record sizes readers accept; what the module builds always covers the fields it
// fills and frees.
constexpr uint32_t kOldestFieldInfo = 72;
constexpr uint32_t kOldestTableInfo = 68;
constexpr uint32_t kOldestParameter = 64;
constexpr uint32_t kOldestLogonInfo = 30;

class DriverRecords {
public:
    explicit DriverRecords(AllocationTracker& memory) : memory_(memory) {}

    DbChar* text(std::u16string_view text) { return memory_.copyText(text); }
    void freeText(DbChar* text) { memory_.release(text); }
    void freeBlock(void* block) { memory_.release(block); }

    DbErrorInfo* errorChain(const std::vector<ScriptError>& errors);
    void freeErrorChain(DbErrorInfo* chain);

    DbFieldInfo* fieldInfo(const FakeField& field, DbTableInfo* table, uint32_t size);
    void freeFieldInfo(DbFieldInfo* field);
    DbTableInfo* tableInfo(const FakeTable& table, uint32_t size);
    void freeTableInfo(DbTableInfo* table);
    // A qualifier tree; each child's parent is the record above it.
    DbTableQualifier* qualifier(const FakeQualifier& qualifier, DbTableQualifier* parent);
    void freeQualifier(DbTableQualifier* qualifier);
    DbParameter* parameter(const FakeParameter& parameter, uint32_t size);
    void freeParameter(DbParameter* parameter);
    // A copy of the logon's properties (an empty collection without a logon); with a scripted
    // rule, the rule's properties and bytes instead.
    DbLogonInfo* logonInfo(const DbLogonInfo* source, uint32_t size,
                           const ScriptRule* scripted = nullptr);
    void freeLogonInfo(DbLogonInfo* logon);
    DbPropertyCollection* propertyCollection(const DbPropertyCollection* source);
    void freePropertyCollection(DbPropertyCollection* collection);
    // One category with one function of one argument.
    DbServerFunctionList* serverFunctions();
    void freeServerFunctions(DbServerFunctionList* list);

    // An array of count record pointers made by make(i), with a null entry at nullEntry; null
    // for count 0.
    template <class T, class Make>
    T** array(size_t count, size_t nullEntry, Make&& make) {
        if (count == 0)
            return nullptr;
        T** entries = memory_.allocateArray<T*>(count);
        for (size_t i = 0; i < count; ++i)
            entries[i] = i == nullEntry ? nullptr : make(i);
        return entries;
    }
    template <class T, class Free>
    void freeArray(T** entries, size_t count, Free&& free) {
        if (!entries)
            return;
        for (size_t i = 0; i < count; ++i) {
            if (entries[i])
                free(entries[i]);
        }
        memory_.release(entries);
    }

private:
    // A record of `size` bytes holding the first `size` bytes of `full`.
    template <class R>
    R* record(const R& full, uint32_t size) {
        if (size > sizeof(R))
            size = sizeof(R);
        auto* copy = static_cast<R*>(memory_.allocate(size));
        std::memcpy(static_cast<void*>(copy), &full, size);
        return copy;
    }
    // An array of copies of the texts, empty ones as null; null for none.
    DbChar** textArray(const std::vector<std::u16string>& texts);
    DbValue* value(const DbValue* source);
    void freeValue(DbValue* value);
    DbProperty* property(const DbProperty* source);
    // String properties of "Name=Value;Name2=Value2".
    DbPropertyCollection* stringProperties(std::u16string_view text);
    void freeProperty(DbProperty* property);

    AllocationTracker& memory_;
};

} // namespace zxfake

#endif
