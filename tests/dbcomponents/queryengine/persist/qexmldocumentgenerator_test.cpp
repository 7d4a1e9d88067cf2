// The XML document generator: the declaration, the root element, the schema element and the
// data in both encodings, nothing at all without schema and data, and the XML Schema type
// names of the engine's value types.
#include "enginemodule.h"
#include "persisttesting.h"
#include "qememorydatastream.h"
#include "qexmldocumentgenerator.h"
#include "qexmlwriter.h"

#include <gtest/gtest.h>

namespace {

using zxtest::Bytes;
using zxtest::contents;
using zxtest::failureOf;

// Both overrides write through the inherited writer, so anything else in the result comes from the
// generate() of the base class.
class OneRowDocument final : public QEXmlDocumentGenerator {
public:
    explicit OneRowDocument(QEXmlWriter& writer_) : QEXmlDocumentGenerator(nullptr, writer_) {}

protected:
    void writeSchema() override {
        // The attributes come out in array order, and the closing true ends the element at once,
        // so no end call follows.
        const QEXmlAttribute attributes[] = {{u"name", u"Row"}, {u"type", u"xsd:int"}};
        writer.startElement(u"xsd:element", attributes, true);
    }
    void writeData() override { writer.writeElement(u"Row", u"1"); }
};

class QEXmlDocumentGeneratorTest : public ::testing::Test {
protected:
    // The writer is still alive when the stream is read, so generate() must have delivered all its
    // output by the time it returns.
    std::string generated(bool schema, bool data) {
        QEMemoryDataStream stream(65536);
        QEXmlWriter writer(nullptr, stream, QEXmlWriter::kUtf8Output);
        OneRowDocument(writer).generate(schema, data);
        const Bytes bytes = contents(stream);
        return std::string(bytes.begin(), bytes.end());
    }

    zxtest::EngineModule module_;
};

// The indentation follows the nesting: two blanks for the schema inside the root, four for the
// element inside the schema. Both empty namespace attributes are still written.
const std::string kSchema = "  <xsd:schema targetNamespace=\"\" xmlns=\"\" "
                            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n"
                            "    <xsd:element name=\"Row\" type=\"xsd:int\"/>\r\n"
                            "  </xsd:schema>\r\n";
const std::string kData = "  <Row>1</Row>\r\n";

TEST_F(QEXmlDocumentGeneratorTest, SchemaDataBothOrNothing) {
    const std::string begin = "<?xml version=\"1.0\"?>\r\n<DocumentElement>\r\n";
    const std::string end = "</DocumentElement>\r\n";
    // With both flags false even the declaration and the root element are left out, so the stream
    // stays at zero bytes.
    EXPECT_EQ(generated(false, false), "");
    EXPECT_EQ(generated(true, false), begin + kSchema + end);
    EXPECT_EQ(generated(false, true), begin + kData + end);
    EXPECT_EQ(generated(true, true), begin + kSchema + kData + end);
}

TEST_F(QEXmlDocumentGeneratorTest, InUtf16) {
    QEMemoryDataStream stream(65536);
    QEXmlWriter writer(nullptr, stream, QEXmlWriter::kUtf16Output);
    OneRowDocument(writer).generate(false, true);
    // The expected text starts directly with the declaration, so a byte order mark would fail the
    // comparison. The size counts 16-bit units, hence twice as many bytes, in the byte order of
    // the machine.
    const std::u16string expected =
        u"<?xml version=\"1.0\"?>\r\n<DocumentElement>\r\n  <Row>1</Row>\r\n</DocumentElement>\r\n";
    const auto* bytes = reinterpret_cast<const BYTE*>(expected.data());
    EXPECT_EQ(contents(stream), Bytes(bytes, bytes + expected.size() * 2));
}

TEST(QEXmlDocumentGenerator, XsdTypeNames) {
    const struct {
        QEValueTypeEnum type;
        std::u16string name;
    } cases[] = {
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
    for (const auto& c : cases)
        EXPECT_EQ(QEXmlDocumentGenerator::xsdTypeName(c.type), c.name) << c.type;
    // Values outside the table above have to throw; a fallback name would make failureOf report
    // something other than E_UNEXPECTED.
    for (const int other : {12, 19, 100, 101, 250, 255})
        EXPECT_EQ(failureOf([&] { QEXmlDocumentGenerator::xsdTypeName(QEValueTypeEnum(other)); }),
                  E_UNEXPECTED)
            << other;
}

} // namespace
