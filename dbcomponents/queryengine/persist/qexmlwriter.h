// QEXmlWriter: writes XML text into a data stream: the declaration, start and end tags with
// attributes, elements with text, two blanks of indentation per open element and CR LF line
// ends; element names made valid and unique within the document; and the text forms of
// values. Output mode 2 writes UTF-16 (low byte first), any other UTF-8, neither with a
// byte-order mark.
#ifndef ZXQE_PERSIST_QEXMLWRITER_H
#define ZXQE_PERSIST_QEXMLWRITER_H

#include "qebase.h"
#include "qedatastreambase.h"

#include "nqlib/swcharstring.h"
#include "win/oaidl.h"
#include "zxdb_shared/zxdb_dates.h"
#include "zxdb_shared/zxdb_qeenums.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

// An attribute, written as name="value" (the value unescaped).
struct QEXmlAttribute {
    std::u16string_view name;
    std::u16string_view value;
};
// Attributes are written in list order.
using QEXmlAttributes = std::span<const QEXmlAttribute>;

class QEXmlWriter final : public QEBase {
public:
    // 0 writes UTF-8 as well.
    static constexpr int32_t kUtf8Output = 1;
    static constexpr int32_t kUtf16Output = 2;

    // The stream is not owned; every user hands a buffered stream.
    QEXmlWriter(CQESession* session, QEDataStreamBase& stream, int32_t outputMode);
    ~QEXmlWriter() = default;

    // The text in the output encoding, nothing else. Null: E_INVALIDARG; an output mode other
    // than 0, 1 and 2: E_INVALIDARG. An unpaired surrogate is written as U+FFFD in UTF-8.
    void writeText(const char16_t* text);
    void writeText(std::u16string_view text);

    // <?xml version="1.0"?> (with the attributes before the "?>") and a line end.
    void writeDeclaration(QEXmlAttributes attributes = {});
    // An empty element (<name/>) or a start tag that opens one more level.
    void startElement(std::u16string_view name, QEXmlAttributes attributes, bool empty);
    void endElement(std::u16string_view name);
    // One line: the start tag, the text and the end tag. A text holding a quotation mark,
    // apostrophe, ampersand, less-than or greater-than sign goes into CDATA sections, "]]>"
    // split across two of them; a carriage return is written as a character reference between
    // sections, since a parser would turn it into a line feed. A character that XML cannot carry
    // (controls other than tab, line feed and carriage return, U+FFFE, U+FFFF, an unpaired
    // surrogate): E_INVALIDARG, and nothing of the element is written.
    void writeElement(std::u16string_view name, std::u16string_view text,
                      QEXmlAttributes attributes = {});

    // One optional prefix before a colon; each part begins with "_" or a letter, and goes on with
    // "_", "-", ".", letters and digits (classified by the C library under C.UTF-8).
    static bool IsValidTagName(std::u16string_view name);
    // Replaces every other character by _xHHHH_ (its UTF-16 code), puts "_" in front of a name
    // that does not begin with "_" or a letter, and adds _2, _3 ... to a name this writer has
    // handed out already. Returns name.
    NQLib500::SWCharString& makeValidTagName(NQLib500::SWCharString& name);

    // yyyy-mm-dd.
    static NQLib500::SWCharString formatDate(const DbDateTime& date);
    // hh:mm:ss, then "." and the nanoseconds without trailing zeros when they are not 0.
    static NQLib500::SWCharString formatTime(const DbDateTime& time);
    // The date, "T", the time.
    static NQLib500::SWCharString formatDateTime(const DbDateTime& dateTime);
    // Currency in units of 1/10,000: the integer part ("-0" for a negative value above -1),
    // and "." with the fraction without trailing zeros when there is one.
    static NQLib500::SWCharString formatCurrency(int64_t units);
    // The OLE Automation text of the decimal, at most 255 characters; empty when it fails.
    static NQLib500::SWCharString formatDecimal(const DECIMAL& value);
    // %.16E: every double reads back unchanged.
    static NQLib500::SWCharString formatDouble(double value);

    // The text of a value in the XML archive: empty for empty, null and types without a text.
    // A date is yyyy-mm-dd, followed by " hh:mm:ss" and ".fff" for the milliseconds when it has
    // a time of day. Out of memory: E_OUTOFMEMORY.
    static NQLib500::SWCharString variantToText(const VARIANT& value);
    // The text of a value of the engine type in a rowset export. A value that does not coerce
    // to the type, or a type without a text form: E_UNEXPECTED.
    static NQLib500::SWCharString valueToText(QEValueTypeEnum type, const VARIANT& value);

    uint32_t getDepth() const noexcept { return depth; }

private:
    void writeIndentation();
    void writeLineEnd() { writeText(u"\r\n"); }
    void writeAttributes(QEXmlAttributes attributes);
    void writeElementText(std::u16string_view text);
    void writeCData(std::u16string_view text);

    QEDataStreamBase& stream;
    uint32_t depth = 0;
    std::unordered_set<std::u16string> usedNames;
    int32_t outputMode;
};

#endif
