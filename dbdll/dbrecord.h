// The engine's copies of driver-interface records: each on the C heap, made with the record's
// copy helper and released with its free helper. DbRecordPtr owns one copy, DbRecordList an
// ordered list of them.
#ifndef ZXQE_DBDLL_DBRECORD_H
#define ZXQE_DBDLL_DBRECORD_H

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbjointree.h"
#include "zxdb_shared/zxdb_dbvalue.h"
#include "zxdb_shared/zxdb_propcoll.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// The copy and free helpers of each record kind the wrappers copy.
template <class T>
struct DbRecordTraits;

#define ZXQE_DBDLL_RECORD_TRAITS(Record, copyHelper, freeHelper)                                   \
    template <>                                                                                    \
    struct DbRecordTraits<Record> {                                                                \
        static Record* copy(Record* memory, const Record* source) {                                \
            return copyHelper(memory, source);                                                     \
        }                                                                                          \
        static void release(Record* record) { freeHelper(record); }                                \
    };
ZXQE_DBDLL_RECORD_TRAITS(DbFieldInfo, CopyDbFieldInfo, FreeDbFieldInfoStrings)
ZXQE_DBDLL_RECORD_TRAITS(DbTableInfo, CopyDbTableInfo, FreeDbTableInfo)
ZXQE_DBDLL_RECORD_TRAITS(DbTableQualifier, CopyDbTableQualifier, FreeDbTableQualifier)
ZXQE_DBDLL_RECORD_TRAITS(DbIndexInfo, CopyDbIndexInfo, FreeDbIndexInfo)
ZXQE_DBDLL_RECORD_TRAITS(DbForeignKeyInfo, CopyDbForeignKeyInfo, FreeDbForeignKeyInfo)
ZXQE_DBDLL_RECORD_TRAITS(DbParameter, CopyDbParameter, FreeDbParameter)
ZXQE_DBDLL_RECORD_TRAITS(DbLogonInfo, CopyDbLogonInfo, FreeDbLogonInfo)
ZXQE_DBDLL_RECORD_TRAITS(DbServerFunctionList, CopyDbServerFunctionList,
                         FreeDbServerFunctionCategories)
ZXQE_DBDLL_RECORD_TRAITS(DbPropertyCollection, CopyDbPropertyCollection, ClearDbPropertyCollection)
ZXQE_DBDLL_RECORD_TRAITS(DbLinkTreeNode, CopyDbLinkTreeNode, FreeDbLinkTreeNode)
ZXQE_DBDLL_RECORD_TRAITS(DbLinkCondition, CopyDbLinkCondition, FreeDbLinkCondition)
ZXQE_DBDLL_RECORD_TRAITS(DbQueryDefinition, CopyDbQueryDefinition, FreeDbQueryDefinition)
#undef ZXQE_DBDLL_RECORD_TRAITS

template <>
struct DbRecordTraits<DbValue> {
    static DbValue* copy(DbValue* memory, const DbValue* source) {
        if (InitDbValueCopy(memory, source) != DbErr_NoError) {
            FreeDbValue(memory);
            throw std::bad_alloc();
        }
        return memory;
    }
    static void release(DbValue* record) { FreeDbValue(record); }
};

template <class T>
struct DbRecordDeleter {
    void operator()(T* record) const noexcept {
        DbRecordTraits<T>::release(record);
        std::free(record);
    }
};

template <class T>
using DbRecordPtr = std::unique_ptr<T, DbRecordDeleter<T>>;

template <class T>
using DbRecordList = std::vector<DbRecordPtr<T>>;

// A new record on the C heap made by its initialiser (InitDb...); null when it cannot be
// allocated.
template <class T, class Init>
DbRecordPtr<T> NewDbRecord(Init&& init) noexcept {
    void* memory = std::malloc(sizeof(T));
    return DbRecordPtr<T>(memory ? init(static_cast<T*>(memory)) : nullptr);
}

// A new deep copy of the record; null when it cannot be allocated.
template <class T>
DbRecordPtr<T> CopyDbRecord(const T* source) noexcept {
    void* memory = std::malloc(sizeof(T));
    if (!memory)
        return nullptr;
    try {
        return DbRecordPtr<T>(DbRecordTraits<T>::copy(static_cast<T*>(memory), source));
    } catch (const std::bad_alloc&) {
        std::free(memory);
        return nullptr;
    }
}

#endif
