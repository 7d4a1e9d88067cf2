/*
 * Makes driver structs in tracked memory and takes them apart again. Structs with a variable size
 * are filled in a zeroed local at full length and then cut by record() to the size asked for; the
 * others are built in place. Texts, arrays and nested records are blocks of their own, so each
 * free method has to walk the same pointers as its maker, inner blocks first and the holding
 * record last. Members that a short record may lack are guarded by size on both sides, and the
 * guards must agree, or a block leaks or a read runs past the record. The tracker reference is the
 * sole state, so one DriverRecords can free what another built on the same tracker.
 */
#include "driverrecords.h"

#include "valuelayout.h"

#include <algorithm>
#include <utility>

namespace zxfake {

// Walks the errors backwards and pushes each link to the front, which leaves the chain in script
// order: for {A, B}, B is made first, then A with next pointing to B, and A is returned. An empty
// vector gives a null chain.
DbErrorInfo* DriverRecords::errorChain(const std::vector<ScriptError>& errors) {
    DbErrorInfo* head = nullptr;
    for (auto it = errors.rbegin(); it != errors.rend(); ++it) {
        auto* link = static_cast<DbErrorInfo*>(memory_.allocate(sizeof(DbErrorInfo)));
        link->next = head;
        link->errorCode = it->code;
        // Null stands for an error without a message; a message that is scripted but empty still
        // gets a text block.
        link->message = it->hasMessage ? text(it->message) : nullptr;
        link->nativeError = it->nativeError;
        head = link;
    }
    return head;
}

void DriverRecords::freeErrorChain(DbErrorInfo* chain) {
    while (chain) {
        // next must be read before the link is released, since it lives in that block.
        DbErrorInfo* next = chain->next;
        freeText(chain->message);
        memory_.release(chain);
        chain = next;
    }
}

// The table pointer is stored as given, not copied. The field does not own it, and freeFieldInfo()
// leaves it alone.
DbFieldInfo* DriverRecords::fieldInfo(const FakeField& field, DbTableInfo* table, uint32_t size) {
    DbFieldInfo full{};
    full.size = size;
    full.table = table;
    full.fieldKind = DbFieldKind_Database;
    full.fieldName = text(field.name);
    full.valueType = field.valueType;
    full.fieldSize = field.fieldSize;
    full.attributes = field.attributes;
    full.precision = field.precision;
    // The check uses full.size, the size asked for, as the local itself has every member. Without
    // it, the text made for a short record would be cut off by record(), with no pointer left to
    // free it by.
    if (ZXFAKE_COVERS(&full, fieldId))
        full.fieldId = text(field.name);
    return record(full, size);
}

// Members up to the guarded one are read without a check, so the record has to be long enough to
// hold them. fieldInfo() leaves expressionText and description null.
void DriverRecords::freeFieldInfo(DbFieldInfo* field) {
    freeText(field->fieldName);
    freeText(field->expressionText);
    freeText(field->description);
    if (ZXFAKE_COVERS(field, fieldId))
        freeText(field->fieldId);
    memory_.release(field);
}

DbTableInfo* DriverRecords::tableInfo(const FakeTable& table, uint32_t size) {
    DbTableInfo full{};
    full.size = size;
    full.tableName = text(table.name);
    full.qualifiedName = text(table.qualifiedName);
    full.tableType = table.tableType;
    full.isLinkable = 1;
    // Without qualifiers the count stays 0 and both arrays stay null from the zeroed local.
    if (!table.qualifiers.empty()) {
        full.nQualifiers = uint32_t(table.qualifiers.size());
        // Can be null although nQualifiers is not 0, when every name is empty. freeArray() tests
        // the pointer before it uses the count, so the pair still frees correctly.
        full.qualifiers = textArray(table.qualifiers);
        if (ZXFAKE_COVERS(&full, qualifierDetails))
            full.qualifierDetails = textArray(table.qualifierDescriptions);
    }
    return record(full, size);
}

DbChar** DriverRecords::textArray(const std::vector<std::u16string>& texts) {
    // A list whose entries are all empty counts as none: {"", ""} gives null, while {"a", ""}
    // gives two entries with the second one null.
    const bool any =
        std::any_of(texts.begin(), texts.end(), [](const auto& entry) { return !entry.empty(); });
    if (!any)
        return nullptr;
    DbChar** entries = memory_.allocateArray<DbChar*>(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        entries[i] = texts[i].empty() ? nullptr : text(texts[i]);
    return entries;
}

DbTableQualifier* DriverRecords::qualifier(const FakeQualifier& source, DbTableQualifier* parent) {
    // The record is allocated before its children because each child stores this address as its
    // parent.
    auto* made = static_cast<DbTableQualifier*>(memory_.allocate(sizeof(DbTableQualifier)));
    *made = DbTableQualifier{};
    made->size = sizeof(DbTableQualifier);
    made->qualifierName = text(source.name);
    made->qualifierText = source.description.empty() ? nullptr : text(source.description);
    made->parent = parent;
    made->nChildren = uint32_t(source.children.size());
    // Recurses once per level of the scripted tree. SIZE_MAX is an index the loop cannot reach, so
    // no child is replaced by null; a leaf gets a null array.
    made->children = array<DbTableQualifier>(source.children.size(), SIZE_MAX, [&](size_t i) {
        return qualifier(source.children[i], made);
    });
    return made;
}

// Frees the subtree depth first. The parent pointer is a back link and is not followed, so this
// has to be called on the top record to free a whole tree.
void DriverRecords::freeQualifier(DbTableQualifier* qualifier) {
    freeText(qualifier->qualifierName);
    freeText(qualifier->qualifierText);
    freeArray(qualifier->children, qualifier->nChildren,
              [&](DbTableQualifier* child) { freeQualifier(child); });
    memory_.release(qualifier);
}

void DriverRecords::freeTableInfo(DbTableInfo* table) {
    freeText(table->tableName);
    freeText(table->description);
    freeText(table->qualifiedName);
    // Both qualifier arrays are walked with nQualifiers, so a details array that is not null needs
    // as many entries as the names array.
    freeArray(table->qualifiers, table->nQualifiers, [&](DbChar* entry) { freeText(entry); });
    if (ZXFAKE_COVERS(table, qualifierDetails))
        freeArray(table->qualifierDetails, table->nQualifiers,
                  [&](DbChar* entry) { freeText(entry); });
    freeText(table->alias);
    // The guards read table->size, so the size member must still hold the length the record was
    // allocated with.
    if (ZXFAKE_COVERS(table, externalIndexes))
        freeText(table->externalIndexes);
    if (ZXFAKE_COVERS(table, fileName))
        freeText(table->fileName);
    if (ZXFAKE_COVERS(table, properties))
        freePropertyCollection(table->properties);
    memory_.release(table);
}

// No default value is set, so defaultValue stays null and freeValue() returns at once for it.
DbParameter* DriverRecords::parameter(const FakeParameter& parameter, uint32_t size) {
    DbParameter full{};
    full.size = size;
    full.parameterName = text(parameter.name);
    full.direction = parameter.direction;
    full.valueType = parameter.valueType;
    full.fieldSize = parameter.fieldSize;
    full.allowCustomValues = 1;
    return record(full, size);
}

void DriverRecords::freeParameter(DbParameter* parameter) {
    freeText(parameter->parameterName);
    freeText(parameter->description);
    freeValue(parameter->defaultValue);
    memory_.release(parameter);
}

DbLogonInfo* DriverRecords::logonInfo(const DbLogonInfo* source, uint32_t size,
                                      const ScriptRule* scripted) {
    DbLogonInfo full{};
    full.size = size;
    // Without a rule the record echoes the properties that came in. With a rule, source is not
    // looked at.
    if (!scripted) {
        full.logonProperties = propertyCollection(source ? source->logonProperties : nullptr);
        return record(full, size);
    }
    full.logonProperties = stringProperties(scripted->text);
    // The bytes are attached when the record reaches to the end of canFreeBinaryData, the flag
    // freeLogonInfo() needs to see before it releases them. In a shorter record they would have no
    // flag to go with them, so they are left out.
    if (!scripted->logonBytes.empty() && size >= offsetof(DbLogonInfo, canFreeBinaryData) +
                                                     sizeof(full.canFreeBinaryData)) {
        full.binaryData = memory_.allocate(scripted->logonBytes.size());
        std::memcpy(full.binaryData, scripted->logonBytes.data(), scripted->logonBytes.size());
        full.binaryDataLength = uint32_t(scripted->logonBytes.size());
        full.canFreeBinaryData = 1;
    }
    return record(full, size);
}

void DriverRecords::freeLogonInfo(DbLogonInfo* logon) {
    freePropertyCollection(logon->logonProperties);
    // The size test comes first, so that the flag is not read from a record that ends before it.
    // Bytes whose flag is 0 are left to their owner.
    if (ZXFAKE_COVERS(logon, canFreeBinaryData) && logon->canFreeBinaryData)
        memory_.release(logon->binaryData);
    memory_.release(logon);
}

DbPropertyCollection* DriverRecords::stringProperties(std::u16string_view scriptText) {
    // The views point into the script text, which has to stay alive until text() copies them
    // further down.
    std::vector<std::pair<std::u16string_view, std::u16string_view>> entries;
    while (!scriptText.empty()) {
        // find() gives npos when there is no separator; min() turns that into the end of the text.
        // For "A=1;B", the first round yields A with "1" and drops four characters, the second
        // yields B with an empty value and leaves nothing.
        const size_t end = std::min(scriptText.find(u';'), scriptText.size());
        const std::u16string_view entry = scriptText.substr(0, end);
        // The first equals sign splits the entry, so "A=1=2" is A with the value "1=2".
        const size_t equals = std::min(entry.find(u'='), entry.size());
        entries.emplace_back(entry.substr(0, equals),
                             equals < entry.size() ? entry.substr(equals + 1) : u"");
        // Drops the entry and its semicolon. The min() covers a last entry without one; a trailing
        // semicolon adds no further entry.
        scriptText.remove_prefix(std::min(end + 1, scriptText.size()));
    }
    auto* collection =
        static_cast<DbPropertyCollection*>(memory_.allocate(sizeof(DbPropertyCollection)));
    collection->size = sizeof(DbPropertyCollection);
    collection->nProperties = uint32_t(entries.size());
    collection->propertyArray = array<DbProperty>(entries.size(), SIZE_MAX, [&](size_t i) {
        auto* made = static_cast<DbProperty*>(memory_.allocate(sizeof(DbProperty)));
        made->size = sizeof(DbProperty);
        made->propertyName = text(entries[i].first);
        made->valueType = QEStringValue;
        made->value = static_cast<DbValue*>(memory_.allocate(sizeof(DbValue)));
        made->value->size = sizeof(DbValue);
        made->value->kind = DbValueKind_Scalar;
        made->value->valueType = QEStringValue;
        made->value->content = text(entries[i].second);
        return made;
    });
    return collection;
}

DbPropertyCollection* DriverRecords::propertyCollection(const DbPropertyCollection* source) {
    auto* collection =
        static_cast<DbPropertyCollection*>(memory_.allocate(sizeof(DbPropertyCollection)));
    collection->size = sizeof(DbPropertyCollection);
    // A missing source or a missing array still gives a collection record, so the caller gets a
    // pointer to free in each case.
    if (source && source->propertyArray) {
        collection->nProperties = source->nProperties;
        collection->propertyArray = array<DbProperty>(source->nProperties, SIZE_MAX, [&](size_t i) {
            // A null entry in the source stays null at the same index, which keeps the count
            // valid.
            return property(source->propertyArray[i]);
        });
    }
    return collection;
}

void DriverRecords::freePropertyCollection(DbPropertyCollection* collection) {
    // Properties without children carry a null collection, and freeProperty() passes it on
    // unchecked.
    if (!collection)
        return;
    freeArray(collection->propertyArray, collection->nProperties,
              [&](DbProperty* entry) { freeProperty(entry); });
    memory_.release(collection);
}

DbProperty* DriverRecords::property(const DbProperty* source) {
    if (!source)
        return nullptr;
    auto* copy = static_cast<DbProperty*>(memory_.allocate(sizeof(DbProperty)));
    copy->size = sizeof(DbProperty);
    copy->propertyName = source->propertyName ? text(source->propertyName) : nullptr;
    copy->localizedName = source->localizedName ? text(source->localizedName) : nullptr;
    copy->description = source->description ? text(source->description) : nullptr;
    copy->valueType = source->valueType;
    // value() makes a record even for a null source, so a copied property has a value record of
    // its own.
    copy->value = value(source->value);
    copy->attributes = source->attributes;
    if (source->childProperties)
        copy->childProperties = propertyCollection(source->childProperties);
    return copy;
}

void DriverRecords::freeProperty(DbProperty* property) {
    freeText(property->propertyName);
    freeText(property->localizedName);
    freeText(property->description);
    freeValue(property->value);
    freePropertyCollection(property->childProperties);
    memory_.release(property);
}

// Scalars are copied; other contents (ranges, lists, fields, blobs) become an empty value.
DbValue* DriverRecords::value(const DbValue* source) {
    auto* copy = static_cast<DbValue*>(memory_.allocate(sizeof(DbValue)));
    copy->size = sizeof(DbValue);
    // Leaves before the type is copied, so the result of an unsupported source does not carry its
    // value type.
    if (!source || source->kind != DbValueKind_Scalar || !source->content)
        return copy;
    copy->kind = DbValueKind_Scalar;
    copy->valueType = source->valueType;
    if (isTextType(source->valueType)) {
        // Text is copied as text, since its length comes from the characters and not from the
        // type.
        copy->content = text(static_cast<const DbChar*>(source->content));
    } else if (size_t bytes = fixedScalarSize(source->valueType)) {
        // The content is copied byte for byte with the width of its type. A width of 0 means that
        // the type has no fixed size and falls through to the empty case.
        copy->content = memory_.allocate(bytes);
        std::memcpy(copy->content, source->content, bytes);
    } else {
        // Takes back the scalar kind set above, because there is no content to go with it.
        copy->kind = DbValueKind_None;
    }
    return copy;
}

void DriverRecords::freeValue(DbValue* value) {
    if (!value)
        return;
    // One release is enough for the content: value() makes it a single block, be it a text or a
    // scalar.
    memory_.release(value->content);
    memory_.release(value);
}

DbServerFunctionList* DriverRecords::serverFunctions() {
    // Built from the inside out: the argument, then the function, the category and the list. Each
    // one-entry array just returns the record already made.
    auto* argument =
        static_cast<DbServerFunctionArgument*>(memory_.allocate(sizeof(DbServerFunctionArgument)));
    *argument = {sizeof(DbServerFunctionArgument), text(u"value"), QENumberValue};
    auto* function = static_cast<DbServerFunction*>(memory_.allocate(sizeof(DbServerFunction)));
    function->size = sizeof(DbServerFunction);
    function->functionName = text(u"FAKEFN");
    function->returnType = QEInt32sValue;
    function->nArguments = 1;
    function->arguments =
        array<DbServerFunctionArgument>(1, SIZE_MAX, [&](size_t) { return argument; });
    auto* category =
        static_cast<DbServerFunctionCategory*>(memory_.allocate(sizeof(DbServerFunctionCategory)));
    category->size = sizeof(DbServerFunctionCategory);
    category->categoryName = text(u"Fake");
    category->nFunctions = 1;
    category->functions = array<DbServerFunction>(1, SIZE_MAX, [&](size_t) { return function; });
    auto* list = static_cast<DbServerFunctionList*>(memory_.allocate(sizeof(DbServerFunctionList)));
    list->size = sizeof(DbServerFunctionList);
    list->nCategories = 1;
    list->categories =
        array<DbServerFunctionCategory>(1, SIZE_MAX, [&](size_t) { return category; });
    return list;
}

// Mirrors the nesting of serverFunctions(). At each level the name and the inner array go before
// the record, because the array pointer and its count are read from that record.
void DriverRecords::freeServerFunctions(DbServerFunctionList* list) {
    freeArray(list->categories, list->nCategories, [&](DbServerFunctionCategory* category) {
        freeText(category->categoryName);
        freeArray(category->functions, category->nFunctions, [&](DbServerFunction* function) {
            freeText(function->functionName);
            freeArray(function->arguments, function->nArguments,
                      [&](DbServerFunctionArgument* argument) {
                          freeText(argument->argumentName);
                          memory_.release(argument);
                      });
            memory_.release(function);
        });
        memory_.release(category);
    });
    memory_.release(list);
}

} // namespace zxfake
