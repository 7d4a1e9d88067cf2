/*
 * Walks a rowset tree twice, once for its schema and once for its rows, and sends both to the XML
 * writer. Element names are chosen on first use and kept by COM identity, while columns and child
 * rowsets are fetched once per rowset; both passes draw on these two caches, which is why their
 * names agree. The data pass moves the rowsets' own cursors and recurses into the children at each
 * parent row. A failing call ends the export with a QEException that carries its HRESULT.
 */
#include "qerowsetxmlgenerator.h"

#include "bstrtext.h"
#include "qeexception.h"
#include "qerowsetbase.h"
#include "qexmlwriter.h"

#include "atl/comvariant.h"
#include "iqefield.h"
#include "iqerowsetcolumns.h"
#include "iqerowsets.h"
#include "win/errorinfo.h"
#include "win/oleauto.h"

#include <charconv>

using NQLib500::SWCharString;

namespace {

// "Rowset": the element name of a rowset without a name.
constexpr uint32_t kUnnamedRowsetMessage = 195;
constexpr char16_t kRowNumberAttribute[] = u"rowNumber";
constexpr char16_t kXsdPrefix[] = u"xsd:";

void throwFailed(HRESULT hr) {
    if (FAILED(hr))
        throw QEException(hr);
}

// The object's COM identity, with a reference. A null object: E_INVALIDARG.
CComPtr<IUnknown> identityOf(IUnknown* object) {
    if (!object)
        throw QEException(E_INVALIDARG);
    CComPtr<IUnknown> identity;
    // An object that does not answer for IUnknown is identified by the pointer it came with.
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) ||
        !identity)
        identity = object;
    return identity;
}

CComPtr<IQEField> fieldOf(IQERowsetColumn* column) {
    if (!column)
        throw QEException(E_INVALIDARG);
    CComPtr<IQEField> field;
    throwFailed(column->get_Field(&field));
    if (!field)
        throw QEException(E_INVALIDARG);
    return field;
}

// The items of the collection in order. A failing call: its HRESULT; a null collection or item:
// E_INVALIDARG.
template <class Item, class Collection>
std::vector<CComPtr<Item>> itemsOf(Collection* collection) {
    if (!collection)
        throw QEException(E_INVALIDARG);
    LONG count = 0;
    throwFailed(collection->get_Count(&count));
    std::vector<CComPtr<Item>> items;
    // A negative count reserves nothing and yields an empty list; cast to size_t it would ask for
    // an enormous block.
    items.reserve(size_t(count > 0 ? count : 0));
    for (LONG i = 0; i < count; ++i) {
        CComPtr<Item> item;
        throwFailed(collection->get_Item(CComVariant(int32_t(i)), &item));
        if (!item)
            throw QEException(E_INVALIDARG);
        items.push_back(std::move(item));
    }
    return items;
}

// "xsd:" and the name.
SWCharString xsdType(std::u16string_view name) {
    SWCharString type(kXsdPrefix);
    type.append(name);
    return type;
}

} // namespace

QERowsetXmlGenerator::QERowsetXmlGenerator(CQESession* session, QEXmlWriter& writer_,
                                           IQERowset* rowset_, bool includeRowNumbers_,
                                           bool includeChildRowsets_, int32_t rowLimit_)
    : QEXmlDocumentGenerator(session, writer_), rowset(rowset_),
      includeRowNumbers(includeRowNumbers_), includeChildRowsets(includeChildRowsets_),
      rowLimit(rowLimit_) {
    if (!rowset)
        throw QEException(E_INVALIDARG);
}

QERowsetXmlGenerator::~QERowsetXmlGenerator() = default;

const SWCharString& QERowsetXmlGenerator::elementNameOf(
    IUnknown* object, const std::function<SWCharString()>& nameOf) {
    // Two interface pointers to one object may differ, but COM requires its IUnknown pointer to be
    // the same each time, so this is the key.
    CComPtr<IUnknown> identity = identityOf(object);
    auto found = elementNames.find(identity.p);
    if (found != elementNames.end())
        return found->second.elementName;
    // Runs only when the object is new, so the name is fetched and made unique once. A second pass
    // through makeValidTagName could yield a different name.
    SWCharString name = nameOf();
    writer.makeValidTagName(name);
    // Copied out first because emplace takes its arguments by reference, and identity is already
    // empty by the time the key would be read. The reference returned stays valid as the map
    // grows, since unordered_map does not move its elements; Column keeps pointers to these names.
    IUnknown* key = identity.p;
    return elementNames.emplace(key, NamedObject{std::move(identity), std::move(name)})
        .first->second.elementName;
}

const SWCharString& QERowsetXmlGenerator::rowsetElementName(IQERowset* named) {
    return elementNameOf(named, [&] {
        SWCharString name = CQERowsetBase::GetRowsetName(named);
        if (name.isEmpty())
            loadQEMessage(name, kUnnamedRowsetMessage, true);
        return name;
    });
}

const SWCharString& QERowsetXmlGenerator::columnElementName(IQERowsetColumn* column) {
    return elementNameOf(column, [column] {
        BSTR text = nullptr;
        const HRESULT hr = fieldOf(column)->get_Name(&text);
        // The text is copied and freed before the result is checked, so a failing call that still
        // handed out a string does not leak it.
        SWCharString name(BstrView(text));
        SysFreeString(text);
        throwFailed(hr);
        return name;
    });
}

QERowsetXmlGenerator::RowsetParts& QERowsetXmlGenerator::partsOf(IQERowset* of) {
    // The key is the pointer as given, and a new entry takes a reference to it so that the address
    // cannot be reused. References to entries survive later insertions, which the recursion over
    // child rowsets relies on.
    const auto [found, added] = rowsetParts.try_emplace(of);
    if (added)
        found->second.rowset = of;
    return found->second;
}

const std::vector<QERowsetXmlGenerator::Column>& QERowsetXmlGenerator::columnsOf(
    RowsetParts& parts) {
    if (parts.columnsTaken)
        return parts.columns;
    CComPtr<IQERowsetColumns> collection;
    throwFailed(parts.rowset->get_Columns(&collection));
    // Filled in a local list and stored only when complete. If a column fails halfway, the entry
    // still counts as not taken.
    std::vector<Column> columns;
    for (CComPtr<IQERowsetColumn>& column : itemsOf<IQERowsetColumn>(collection.p)) {
        const SWCharString& elementName = columnElementName(column);
        QEValueTypeEnum dataType = QEUnknownValue;
        throwFailed(fieldOf(column)->get_DataType(&dataType));
        // The name pointer leads into elementNames and not into the column, so moving the column
        // leaves it valid.
        columns.push_back({std::move(column), &elementName, dataType});
    }
    parts.columns = std::move(columns);
    parts.columnsTaken = true;
    return parts.columns;
}

const std::vector<CComPtr<IQERowset>>& QERowsetXmlGenerator::childRowsetsOf(RowsetParts& parts) {
    if (parts.childrenTaken)
        return parts.children;
    CComPtr<IQERowsets> collection;
    throwFailed(parts.rowset->get_ChildRowsets(&collection));
    parts.children = itemsOf<IQERowset>(collection.p);
    // Set after the list has arrived, so an empty list of children is remembered too and not
    // fetched again.
    parts.childrenTaken = true;
    return parts.children;
}

// ---- Schema -------------------------------------------------------------------------------

void QERowsetXmlGenerator::writeSchema() {
    writeRowsetSchema(rowset, true);
}

void QERowsetXmlGenerator::writeRowsetSchema(IQERowset* described, bool top) {
    static constexpr char16_t kElement[] = u"xsd:element";
    static constexpr char16_t kComplexType[] = u"xsd:complexType";
    static constexpr char16_t kSequence[] = u"xsd:sequence";
    // Asked for before the columns' names, as in writeRowsetData, so that a rowset claims its name
    // ahead of a column that is called the same.
    const SWCharString& name = rowsetElementName(described);
    RowsetParts& parts = partsOf(described);
    const QEXmlAttribute named[] = {{u"name", name}};
    // The top rowset becomes an element with an unnamed type inside it. A child gets only a type,
    // which carries the name itself.
    if (top) {
        writer.startElement(kElement, named, false);
        writer.startElement(kComplexType, {}, false);
    } else {
        // A named type at the level of the schema.
        writer.startElement(kComplexType, named, false);
    }
    writer.startElement(kSequence, {}, false);
    for (const Column& column : columnsOf(parts))
        writeColumnSchema(column);
    writer.endElement(kSequence);
    // XML Schema wants attributes after the sequence within a complex type, so this cannot move
    // above the columns.
    if (includeRowNumbers) {
        const SWCharString type = xsdType(xsdTypeName(QEInt32uValue));
        const QEXmlAttribute attributes[] = {{u"name", kRowNumberAttribute}, {u"type", type}};
        writer.startElement(u"xsd:attribute", attributes, true);
    }
    writer.endElement(kComplexType);
    if (top)
        writer.endElement(kElement);
    // Runs after the parent's elements are closed, which makes the types of all levels siblings
    // under the schema instead of nesting them.
    if (includeChildRowsets)
        for (IQERowset* child : childRowsetsOf(parts))
            writeRowsetSchema(child, false);
}

void QERowsetXmlGenerator::writeColumnSchema(const Column& column) {
    const SWCharString type = xsdType(xsdTypeName(column.dataType));
    // With minOccurs 0 a row may lack the element, as it does when writeColumnValue skips a null
    // value.
    const QEXmlAttribute attributes[] = {
        {u"name", *column.elementName}, {u"minOccurs", u"0"}, {u"type", type}};
    writer.startElement(u"xsd:element", attributes, true);
}

// ---- Data ---------------------------------------------------------------------------------

void QERowsetXmlGenerator::writeData() {
    writeRowsetData(rowset, true);
}

void QERowsetXmlGenerator::writeRowsetData(IQERowset* written, bool top) {
    const SWCharString& name = rowsetElementName(written);
    RowsetParts& parts = partsOf(written);
    // Gives the reference below something to bind to when children are left out, so that neither
    // case copies a list.
    const std::vector<CComPtr<IQERowset>> none;
    const std::vector<CComPtr<IQERowset>>& children =
        includeChildRowsets ? childRowsetsOf(parts) : none;
    // Every rowset is written from its first row. An empty rowset (or a child whose parent's
    // link value is null) answers the move with a failure of its own and stands at its end.
    const HRESULT moved = written->MoveFirst();
    // These two results mean that there are no rows and are not errors. The error object the call
    // may have left on the thread is cleared, and the loop then finds the end at once.
    if (moved == CQERowsetBase::kRowsetEmpty || moved == CQERowsetBase::kLinkValueNull)
        SetErrorInfo(0, nullptr);
    else
        throwFailed(moved);
    char16_t number[24];
    // Counts from 1 and serves both as the row number and for the limit. Child rowsets start again
    // at 1 for each parent row.
    for (int64_t count = 1;; ++count) {
        VARIANT_BOOL atEnd = VARIANT_TRUE;
        throwFailed(written->get_EOF(&atEnd));
        if (atEnd != VARIANT_FALSE)
            break;
        // With a limit of 2, rows 1 and 2 are written and the loop stops at count 3. A limit below
        // 1 means no limit, and child rowsets are written in full.
        if (top && rowLimit >= 1 && count > rowLimit)
            break;
        // Without the schema, the columns' names are chosen at the first row, in column order.
        const std::vector<Column>& columns = columnsOf(parts);
        if (includeRowNumbers) {
            char text[24];
            // The digits are ASCII and widen one by one; 12 becomes two characters. The text has
            // no terminator, so the view below carries its length. The largest count has 19 digits
            // and fits in 24.
            const auto end = std::to_chars(text, text + sizeof text, count).ptr;
            for (char* p = text; p != end; ++p)
                number[p - text] = char16_t(*p);
            const QEXmlAttribute attributes[] = {
                {kRowNumberAttribute, std::u16string_view(number, size_t(end - text))}};
            writer.startElement(name, attributes, false);
        } else {
            writer.startElement(name, {}, false);
        }
        for (const Column& column : columns)
            writeColumnValue(column);
        // Must come before MoveNext: the child's rows depend on the parent's current row, and each
        // call moves the child back to its first row.
        for (IQERowset* child : children)
            writeRowsetData(child, false);
        writer.endElement(name);
        throwFailed(written->MoveNext());
    }
}

void QERowsetXmlGenerator::writeColumnValue(const Column& column) {
    CComVariant value;
    throwFailed(column.column->get_Value(&value));
    // A null value writes no element at all, which keeps it distinct from an empty string.
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        return;
    writer.writeElement(*column.elementName, writer.valueToText(column.dataType, value));
}
