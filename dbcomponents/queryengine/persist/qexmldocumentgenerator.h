// QEXmlDocumentGenerator: the base of an XML document that carries its own XML Schema: the
// declaration, the root element (named by the string table's "DocumentElement" text, made
// valid), the xsd:schema element and the data, whose content the subclass writes.
#ifndef ZXQE_PERSIST_QEXMLDOCUMENTGENERATOR_H
#define ZXQE_PERSIST_QEXMLDOCUMENTGENERATOR_H

#include "qebase.h"

#include "zxdb_shared/zxdb_qeenums.h"

class QEXmlWriter;

class QEXmlDocumentGenerator : public QEBase {
public:
    inline static constexpr char16_t kSchemaElement[] = u"xsd:schema";
    inline static constexpr char16_t kSchemaNamespace[] = u"http://www.w3.org/2001/XMLSchema";

    virtual ~QEXmlDocumentGenerator() = default;

    // The XML Schema built-in type of an engine value type ("int", "dateTime" ...); any type
    // without one: E_UNEXPECTED.
    static const char16_t* xsdTypeName(QEValueTypeEnum type);

    // The document with the schema, the data, both, or, with neither, nothing at all.
    void generate(bool includeSchema, bool includeData);

protected:
    // The writer is not owned.
    QEXmlDocumentGenerator(CQESession* session, QEXmlWriter& writer);

    // The content of the xsd:schema element.
    virtual void writeSchema() = 0;
    // The data inside the root element, after the schema.
    virtual void writeData() = 0;

    QEXmlWriter& writer;
};

#endif
