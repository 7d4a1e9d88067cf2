// The server-function lists: categories of functions with their arguments and type mappings.
#include "freshrecord.h"
#include "heap.h"

#include "zxdb_shared/zxdb_dbapi.h"

namespace {

// Copies and frees the server-function hierarchy: a list holds categories, a category holds
// functions, and a function holds arguments and an optional type mapping. Each level hands the
// copier and the release function of the level below to the array helper, so one call on the list
// reaches down to the strings. Copiers first set up a fresh record and then fill it, which gives a
// null source an empty record, with QEUnknownValue where a type is expected.
DbServerFunctionArgument* copyArgument(DbServerFunctionArgument* memory,
                                       const DbServerFunctionArgument* source) {
    zxdb::freshRecord(memory);
    memory->valueType = QEUnknownValue;
    if (source != nullptr) {
        memory->argumentName = zxdb::heap::duplicate(source->argumentName);
        memory->valueType = source->valueType;
    }
    return memory;
}

// Frees the name but not the argument record, which is left to the code that owns the array.
void releaseArgument(DbServerFunctionArgument* argument) {
    zxdb::heap::release(argument->argumentName);
}

DbTypeMappingItem* copyMappingItem(DbTypeMappingItem* memory, const DbTypeMappingItem* source) {
    zxdb::freshRecord(memory);
    memory->mappedType = QEUnknownValue;
    if (source != nullptr) {
        memory->nativeTypeName = zxdb::heap::duplicate(source->nativeTypeName);
        memory->mappedType = source->mappedType;
    }
    return memory;
}

void releaseMappingItem(DbTypeMappingItem* item) {
    zxdb::heap::release(item->nativeTypeName);
}

// The count is zeroed with the items, so the list describes itself as empty afterwards. The list
// record is freed by releaseFunction.
void releaseMappingList(DbTypeMappingList* list) {
    zxdb::heap::releaseRecordArray(list->items, list->nItems, releaseMappingItem);
    list->nItems = 0;
}

DbTypeMappingList* copyMappingList(DbTypeMappingList* memory, const DbTypeMappingList* source) {
    zxdb::freshRecord(memory);
    if (source == nullptr)
        return memory;
    // argumentIndex is copied after this block and not inside it, so a mapping without items still
    // keeps its index.
    if (source->nItems != 0) {
        memory->items = zxdb::heap::copyRecordArray(source->items, source->nItems, copyMappingItem,
                                                    releaseMappingItem);
        memory->nItems = source->nItems;
    }
    memory->argumentIndex = source->argumentIndex;
    return memory;
}

// Used for functions within a category and as the release step of CopyDbServerFunction, so it has
// to cope with a half-filled function: typeMapping may still be null, and nArguments is still
// unset if copying the arguments failed.
void releaseFunction(DbServerFunction* function) {
    zxdb::heap::release(function->functionName);
    zxdb::heap::releaseRecordArray(function->arguments, function->nArguments, releaseArgument);
    function->nArguments = 0;
    if (function->typeMapping != nullptr) {
        // Items first, then the list record that points to them.
        releaseMappingList(function->typeMapping);
        zxdb::heap::release(function->typeMapping);
    }
}

void releaseCategory(DbServerFunctionCategory* category) {
    zxdb::heap::release(category->categoryName);
    zxdb::heap::releaseRecordArray(category->functions, category->nFunctions, releaseFunction);
    category->nFunctions = 0;
}

} // namespace

// Name, arguments and mapping are separate allocations, so the fill runs under fillOrRelease with
// releaseFunction. A null source returns earlier, with returnType at QEUnknownValue.
extern "C" DbServerFunction* CopyDbServerFunction(DbServerFunction* memory,
                                                  const DbServerFunction* source) {
    zxdb::freshRecord(memory);
    memory->returnType = QEUnknownValue;
    if (source == nullptr)
        return memory;
    return zxdb::heap::fillOrRelease(
        memory,
        [&] {
            memory->functionName = zxdb::heap::duplicate(source->functionName);
            memory->returnType = source->returnType;
            if (source->nArguments != 0) {
                memory->arguments = zxdb::heap::copyRecordArray(
                    source->arguments, source->nArguments, copyArgument, releaseArgument);
                // Follows the array copy, so the count never promises arguments that were not
                // made.
                memory->nArguments = source->nArguments;
            }
            if (source->typeMapping != nullptr)
                memory->typeMapping = zxdb::heap::newCopy(source->typeMapping, copyMappingList);
            memory->attributes = source->attributes;
        },
        releaseFunction);
}

// Functions are copied by CopyDbServerFunction but released by releaseFunction; a new owned member
// of a function therefore has to be added to both.
extern "C" DbServerFunctionCategory*
CopyDbServerFunctionCategory(DbServerFunctionCategory* memory,
                             const DbServerFunctionCategory* source) {
    zxdb::freshRecord(memory);
    if (source == nullptr)
        return memory;
    return zxdb::heap::fillOrRelease(
        memory,
        [&] {
            memory->categoryName = zxdb::heap::duplicate(source->categoryName);
            if (source->nFunctions != 0) {
                memory->functions = zxdb::heap::copyRecordArray(
                    source->functions, source->nFunctions, CopyDbServerFunction, releaseFunction);
                memory->nFunctions = source->nFunctions;
            }
        },
        releaseCategory);
}

// The array is the one thing allocated here, and the count follows it. If the copy throws, memory
// remains the empty list set up above.
extern "C" DbServerFunctionList* CopyDbServerFunctionList(DbServerFunctionList* memory,
                                                          const DbServerFunctionList* source) {
    zxdb::freshRecord(memory);
    if (source == nullptr || source->nCategories == 0)
        return memory;
    memory->categories = zxdb::heap::copyRecordArray(source->categories, source->nCategories,
                                                     CopyDbServerFunctionCategory, releaseCategory);
    memory->nCategories = source->nCategories;
    return memory;
}

// Frees the categories with everything below them, but not the list record, which stays with the
// caller as an empty list.
extern "C" void FreeDbServerFunctionCategories(DbServerFunctionList* list) {
    if (list == nullptr)
        return;
    zxdb::heap::releaseRecordArray(list->categories, list->nCategories, releaseCategory);
    list->nCategories = 0;
}
