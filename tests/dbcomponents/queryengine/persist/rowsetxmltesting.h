// Helpers of the tests of the rowset XML export: a rowset over rows of values in memory with
// columns of given names and types, the export to memory, an IStream or a file, and the exported
// document parsed back with Xerces-C into a tree, with the texts of its rows made comparable with
// the rows of hand-written SQL.
#ifndef ZX_TESTS_ROWSETXMLTESTING_H
#define ZX_TESTS_ROWSETXMLTESTING_H

#include "connectiontesting.h"
#include "fetchingrowset.h"
#include "memoryistream.h"
#include "qeexception.h"
#include "qerowsetcolumns.h"
#include "raisedtesting.h"
#include "saverowsetasxml.h"
#include "handsql.h"
#include "sqlitedriver.h"

#include "atl/comobject.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqefield.h"
#include "iqerowsetcolumn.h"
#include "iqerowsets.h"
#include "mockcatalog.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace zxtest {

// ---- The exported document, parsed --------------------------------------------------------

// An element: its name, its attributes in document order, the text of an element without
// element children (text and CDATA sections joined), and its element children.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<XmlElement> children;

    // The attribute's value; "" when there is none.
    std::string attribute(const std::string& attributeName) const {
        for (const auto& [n, v] : attributes)
            if (n == attributeName)
                return v;
        return {};
    }
    bool hasAttribute(const std::string& attributeName) const {
        for (const auto& a : attributes)
            if (a.first == attributeName)
                return true;
        return false;
    }
    // The children of that name, in order.
    std::vector<const XmlElement*> childrenNamed(const std::string& childName) const {
        std::vector<const XmlElement*> found;
        for (const XmlElement& child : children)
            if (child.name == childName)
                found.push_back(&child);
        return found;
    }
    // The names of the children, in order.
    std::vector<std::string> childNames() const {
        std::vector<std::string> names;
        for (const XmlElement& child : children)
            names.push_back(child.name);
        return names;
    }
};

inline std::string xercesText(const XMLCh* text) {
    std::u16string wide;
    for (const XMLCh* p = text; p && *p; ++p)
        wide.push_back(char16_t(*p));
    return utf8Of(wide);
}

inline XmlElement xmlElementOf(const xercesc::DOMElement& element) {
    XmlElement made;
    made.name = xercesText(element.getTagName());
    const xercesc::DOMNamedNodeMap* attributes = element.getAttributes();
    for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
        const xercesc::DOMNode* attribute = attributes->item(i);
        made.attributes.emplace_back(xercesText(attribute->getNodeName()),
                                     xercesText(attribute->getNodeValue()));
    }
    std::string text;
    for (const xercesc::DOMNode* child = element.getFirstChild(); child;
         child = child->getNextSibling()) {
        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
            made.children.push_back(
                xmlElementOf(*static_cast<const xercesc::DOMElement*>(child)));
        else if (child->getNodeType() == xercesc::DOMNode::TEXT_NODE ||
                 child->getNodeType() == xercesc::DOMNode::CDATA_SECTION_NODE)
            text += xercesText(child->getNodeValue());
    }
    if (made.children.empty())
        made.text = text;
    return made;
}

// The root element of the document in the bytes (its encoding found by the parser, as for a
// document without a declared encoding); a parse error fails the test and gives an empty root.
// Xerces-C keeps the attributes in document order only by accident of its map: tests that need
// the order look at the text itself.
inline XmlElement parseXml(const void* bytes, size_t size) {
    static const bool initialised = [] {
        xercesc::XMLPlatformUtils::Initialize();
        return true;
    }();
    (void)initialised;
    xercesc::XercesDOMParser parser;
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setLoadExternalDTD(false);
    xercesc::HandlerBase errors;
    parser.setErrorHandler(&errors);
    xercesc::MemBufInputSource source(static_cast<const XMLByte*>(bytes), size, "export");
    try {
        parser.parse(source);
    } catch (const xercesc::SAXParseException& failure) {
        ADD_FAILURE() << "XML parse error at line " << failure.getLineNumber() << ": "
                      << xercesText(failure.getMessage());
        return {};
    } catch (const xercesc::XMLException& failure) {
        ADD_FAILURE() << "XML error: " << xercesText(failure.getMessage());
        return {};
    }
    const xercesc::DOMDocument* document = parser.getDocument();
    if (!document || !document->getDocumentElement()) {
        ADD_FAILURE() << "no document element";
        return {};
    }
    return xmlElementOf(*document->getDocumentElement());
}

inline XmlElement parseXml(const std::u16string& text) {
    return parseXml(text.data(), text.size() * sizeof(char16_t));
}
inline XmlElement parseXml(const std::vector<uint8_t>& bytes) {
    return parseXml(bytes.data(), bytes.size());
}

// ---- Schema and rows of the document ------------------------------------------------------

// A column as the schema declares it: its element name and XSD type (without "xsd:").
struct XsdColumn {
    std::string name;
    std::string type;
    bool operator==(const XsdColumn&) const = default;
};

inline void PrintTo(const XsdColumn& column, std::ostream* out) {
    *out << column.name << ":" << column.type;
}

// The columns of a complex type (an xsd:complexType element) in order; every one must be
// declared with minOccurs="0".
inline std::vector<XsdColumn> xsdColumnsOf(const XmlElement& complexType) {
    std::vector<XsdColumn> columns;
    for (const XmlElement* sequence : complexType.childrenNamed("xsd:sequence"))
        for (const XmlElement* element : sequence->childrenNamed("xsd:element")) {
            EXPECT_EQ("0", element->attribute("minOccurs")) << element->attribute("name");
            std::string type = element->attribute("type");
            EXPECT_EQ(0u, type.rfind("xsd:", 0)) << type;
            columns.push_back({element->attribute("name"), type.substr(4)});
        }
    return columns;
}

// The xsd:schema element of the document; null when there is none.
inline const XmlElement* schemaOf(const XmlElement& root) {
    const auto schemas = root.childrenNamed("xsd:schema");
    return schemas.empty() ? nullptr : schemas.front();
}

// The columns of the top rowset's element declaration.
inline std::vector<XsdColumn> topColumnsOf(const XmlElement& root) {
    const XmlElement* schema = schemaOf(root);
    if (!schema || schema->childrenNamed("xsd:element").empty())
        return {};
    const XmlElement* top = schema->childrenNamed("xsd:element").front();
    const auto types = top->childrenNamed("xsd:complexType");
    return types.empty() ? std::vector<XsdColumn>() : xsdColumnsOf(*types.front());
}

// Base64 text into the hexadecimal text of its bytes (as the SQL rows give bytes).
inline std::string base64AsHex(const std::string& text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=' || c == '\r' || c == '\n')
            continue;
        const size_t value = kAlphabet.find(c);
        if (value == std::string::npos) {
            ADD_FAILURE() << "not Base64: " << text;
            return {};
        }
        bits = (bits << 6) | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(uint8_t(bits >> count));
        }
    }
    return sqlitetest::hexText(bytes.data(), bytes.size());
}

// The text of a value element as the hand-written SQL's rows give it, by its declared type:
// integers in decimal, numbers as the SQL rows print them, Booleans 1 or 0, bytes in
// hexadecimal, texts, dates and times as they are.
inline std::string sqlTextOf(const std::string& xsdType, const std::string& text) {
    static const char* const kIntegers[] = {"byte",        "unsignedByte", "short", "unsignedShort",
                                            "int",         "unsignedInt",  "long",  "unsignedLong"};
    for (const char* integer : kIntegers)
        if (xsdType == integer)
            return std::to_string(std::strtoll(text.c_str(), nullptr, 10));
    if (xsdType == "double" || xsdType == "decimal")
        return sqlitetest::numberText(std::strtod(text.c_str(), nullptr));
    if (xsdType == "boolean")
        return text == "true" ? "1" : text == "false" ? "0" : "?" + text;
    if (xsdType == "base64Binary")
        return base64AsHex(text);
    return text;
}

// The rows of the named rowset element among the children of parent, each as the SQL rows
// give it ("NULL" for a column left out), in the order of the declared columns. A row element
// holding anything but the declared columns (and, with children, the named child rowsets' rows)
// fails the test.
inline sqlitetest::Rows sqlRowsOf(const XmlElement& parent, const std::string& rowsetElement,
                                  const std::vector<XsdColumn>& columns,
                                  const std::vector<std::string>& childElements = {}) {
    sqlitetest::Rows rows;
    for (const XmlElement* row : parent.childrenNamed(rowsetElement)) {
        std::vector<std::string> values;
        size_t next = 0;
        for (const XsdColumn& column : columns) {
            if (next < row->children.size() && row->children[next].name == column.name)
                values.push_back(sqlTextOf(column.type, row->children[next++].text));
            else
                values.push_back("NULL");
        }
        for (; next < row->children.size(); ++next) {
            const std::string& name = row->children[next].name;
            EXPECT_NE(std::find(childElements.begin(), childElements.end(), name),
                      childElements.end())
                << "unexpected element " << name << " in a row of " << rowsetElement;
        }
        rows.push_back(values);
    }
    return rows;
}

// ---- A rowset in memory -------------------------------------------------------------------

// A rowset of the session over rows of values given in memory, with a column of the given name
// and type for each value of a row. Values come out converted to the column's type, as a driver
// rowset's do. It reads forward only.
class MemoryRowset : public FetchingRowset {
public:
    struct ColumnShape {
        std::u16string name;
        QEValueTypeEnum type;
    };
    using Row = std::vector<CComVariant>;

    static CComPtr<CComObject<MemoryRowset>> make(CQESession* session, std::u16string name,
                                                  std::vector<ColumnShape> shapes,
                                                  std::vector<Row> rows) {
        CComObject<MemoryRowset>* created = nullptr;
        EXPECT_EQ(S_OK, CComObject<MemoryRowset>::CreateInstance(&created));
        CComPtr<CComObject<MemoryRowset>> rowset(created);
        created->setQESession(session, true);
        created->rowsetName = std::move(name);
        created->rows = std::move(rows);
        for (size_t i = 0; i < shapes.size(); ++i) {
            CComPtr<MockField> field(new ::testing::NiceMock<MockField>);
            const ColumnShape shape = shapes[i];
            ON_CALL(*field, get_Name(::testing::_)).WillByDefault([shape](BSTR* out) {
                *out = SysAllocStringLen(shape.name.data(), UINT(shape.name.size()));
                return S_OK;
            });
            ON_CALL(*field, get_FullName(::testing::_)).WillByDefault([shape](BSTR* out) {
                *out = SysAllocStringLen(shape.name.data(), UINT(shape.name.size()));
                return S_OK;
            });
            ON_CALL(*field, get_DataType(::testing::_))
                .WillByDefault(::testing::DoAll(::testing::SetArgPointee<0>(shape.type),
                                                ::testing::Return(S_OK)));
            CQERowsetColumn* column = nullptr;
            EXPECT_EQ(S_OK, CQERowsetColumn::CreateInstance(&column, session, created, field));
            column->setBindingHandle(i);
            static_cast<IQERowsetColumn*>(column)->AddRef();
            created->columns.push_back(column);
            created->fields.push_back(field);
        }
        created->fetch = [created](CQERowsetColumn& column, VARIANT* value) {
            const size_t at = size_t(created->getPosition()) - 1;
            return VariantCopy(value, &created->rows.at(at).at(column.getBindingHandle()));
        };
        return rowset;
    }

    ~MemoryRowset() override {
        for (CQERowsetColumn* column : columns)
            static_cast<IQERowsetColumn*>(column)->Release();
    }

    HRESULT readFirstRecord() override {
        ++firstReads;
        forgetValues();
        if (rows.empty()) {
            position = ROW_POS_PAST_END;
            return S_FALSE;
        }
        position = 1;
        return S_OK;
    }
    HRESULT readNextRecord(bool) override {
        forgetValues();
        if (position < 1 || size_t(position) >= rows.size()) {
            position = ROW_POS_PAST_END;
            return S_FALSE;
        }
        ++position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Columns(IQERowsetColumns** ppColumns) override {
        ++columnsRequests;
        if (FAILED(columnsFailure))
            return columnsFailure;
        CQERowsetColumns* made = nullptr;
        const HRESULT hr = CQERowsetColumns::CreateInstance(&made, getQESession(), columns,
                                                            static_cast<IQERowset*>(this));
        *ppColumns = made;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override {
        *pName = SysAllocStringLen(rowsetName.data(), UINT(rowsetName.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override {
        rowsetName.assign(name ? name : u"", SysStringLen(name));
        return S_OK;
    }

    // The field of the column at that position.
    MockField& fieldAt(size_t i) { return *fields.at(i); }

    std::u16string rowsetName;
    std::vector<Row> rows;
    std::vector<CQERowsetColumn*> columns;
    std::vector<CComPtr<MockField>> fields;
    HRESULT columnsFailure = S_OK;
    int columnsRequests = 0;
    int firstReads = 0;

private:
    void forgetValues() {
        for (CQERowsetColumn* column : columns)
            column->clearCachedValue();
    }
};

using MemoryRowsetPtr = CComPtr<CComObject<MemoryRowset>>;

inline IQERowset* faceOf(const MemoryRowsetPtr& rowset) {
    return static_cast<IQERowset*>(rowset.p);
}

// Makes the child a child rowset of the parent, without a link.
inline void attachChild(IQERowset* parent, IQERowset* child) {
    CComQIPtr<IQERowsetHierarchy> hierarchy(parent);
    ASSERT_TRUE(hierarchy);
    ASSERT_EQ(S_OK, hierarchy->AttachChildRowset(child, nullptr));
}

// ---- Exports ------------------------------------------------------------------------------

struct ExportOptions {
    bool schema = true;
    bool data = true;
    bool rowNumbers = false;
    bool children = false;
    int32_t rowLimit = 0;
};

// The export into memory: its UTF-16 text (the BSTR without its terminator).
inline std::u16string exportToMemory(CQESession* session, IQERowset* rowset,
                                     const ExportOptions& options = {}) {
    CComVariant memory;
    SaveRowsetAsXml(session, rowset, options.schema, options.data, options.rowNumbers,
                    options.children, options.rowLimit, {}, nullptr, &memory);
    if (memory.vt != VT_BSTR)
        return {};
    return std::u16string(memory.bstrVal, SysStringLen(memory.bstrVal));
}

// The export into an IStream: the bytes written to it.
inline std::vector<uint8_t> exportToStream(CQESession* session, IQERowset* rowset,
                                           const ExportOptions& options = {}) {
    CComPtr<MemoryIStream> stream;
    stream.Attach(MemoryIStream::create());
    SaveRowsetAsXml(session, rowset, options.schema, options.data, options.rowNumbers,
                    options.children, options.rowLimit, {}, stream, nullptr);
    return stream->bytes;
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The UTF-8 bytes of a UTF-16 text, for comparing the encodings of one document.
inline std::vector<uint8_t> utf8Bytes(const std::u16string& text) {
    const std::string utf8 = utf8Of(text);
    return std::vector<uint8_t>(utf8.begin(), utf8.end());
}

// The HRESULT the export throws, S_OK when it succeeds.
inline HRESULT exportFailure(const std::function<void()>& exportCall) {
    try {
        exportCall();
    } catch (const QEException& failure) {
        return failure.hr;
    }
    return S_OK;
}

} // namespace zxtest

#endif
