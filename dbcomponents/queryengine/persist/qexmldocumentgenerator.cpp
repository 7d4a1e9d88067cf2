/*
 * Drives the writer through a fixed sequence: declaration, root start, schema element, data, root
 * end. The subclass hooks run while elements opened here are still open, so each must close
 * whatever it opens before it returns. The lookup of schema type names is separate: a static table
 * scan that needs no writer.
 */
#include "qexmldocumentgenerator.h"

#include "qeexception.h"
#include "qexmlwriter.h"

#include <algorithm>
#include <iterator>

using NQLib500::SWCharString;

namespace {

// "DocumentElement"
constexpr uint32_t kDocumentElementMessage = 190;

struct XsdTypeRow {
    QEValueTypeEnum type;
    const char16_t* name;
};

// Several engine types share a name, such as string and memo for "string" or currency and decimal
// for "decimal", so a name does not lead back to one type.
constexpr XsdTypeRow kXsdTypes[] = {
    {QEInt8sValue, u"byte"},        {QEInt8uValue, u"unsignedByte"},
    {QEInt16sValue, u"short"},      {QEInt16uValue, u"unsignedShort"},
    {QEInt32sValue, u"int"},        {QEInt32uValue, u"unsignedInt"},
    {QENumberValue, u"double"},     {QECurrencyValue, u"decimal"},
    {QEBooleanValue, u"boolean"},   {QEDateValue, u"date"},
    {QETimeValue, u"time"},         {QEStringValue, u"string"},
    {QEMemoValue, u"string"},       {QEBlobValue, u"base64Binary"},
    {QEDatetimeValue, u"dateTime"}, {QEDecimalValue, u"decimal"},
    {QEInt64sValue, u"long"},       {QEInt64uValue, u"unsignedLong"},
};

} // namespace

QEXmlDocumentGenerator::QEXmlDocumentGenerator(CQESession* session, QEXmlWriter& writer_)
    : QEBase(session, false), writer(writer_) {}

const char16_t* QEXmlDocumentGenerator::xsdTypeName(QEValueTypeEnum type) {
    const auto row = std::find_if(std::begin(kXsdTypes), std::end(kXsdTypes),
                                  [type](const XsdTypeRow& r) { return r.type == type; });
    if (row == std::end(kXsdTypes))
        throw QEException(E_UNEXPECTED);
    return row->name;
}

void QEXmlDocumentGenerator::generate(bool includeSchema, bool includeData) {
    if (!includeSchema && !includeData)
        return;
    writer.writeDeclaration();
    SWCharString root;
    loadQEMessage(root, kDocumentElementMessage, true);
    // Done in place before the start tag, because the same text closes the root at the end and
    // both tags must match.
    writer.makeValidTagName(root);
    writer.startElement(root, {}, false);
    if (includeSchema) {
        // The last attribute binds the xsd prefix that the element's own name uses; without it the
        // prefix would be undeclared.
        const QEXmlAttribute attributes[] = {
            {u"targetNamespace", u""},
            {u"xmlns", u""},
            {u"xmlns:xsd", kSchemaNamespace},
        };
        writer.startElement(kSchemaElement, attributes, false);
        writeSchema();
        writer.endElement(kSchemaElement);
    }
    if (includeData)
        writeData();
    writer.endElement(root);
}
