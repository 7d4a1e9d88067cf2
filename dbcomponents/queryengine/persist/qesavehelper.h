// QESaveHelper: one save of content through the save chain to a file, an IStream or memory. The
// layers, from the outside in: the marker "BASE64++" and the Base64 text of the rest; the stream
// header; the encryption; the compression; the archive, binary (TSLV) or XML, through which the
// subclass writes its content. The three layers apply to the binary archive only; without
// compression and encryption there is no header. The intermediate streams of the Base64 and
// compression layers stay in memory up to a bound and move into a temporary file of the
// session's "Temp Path" beyond it (QESpillDataStream), so that nothing is left behind on any
// path.
#ifndef ZXQE_PERSIST_QESAVEHELPER_H
#define ZXQE_PERSIST_QESAVEHELPER_H

#include "qebase.h"
#include "qedatastreambase.h"

#include "nqlib/swcharstring.h"
#include "win/objidl.h"
#include "win/oaidl.h"

#include <cstdint>

class QERecordArchiveBase;

class QESaveHelper : public QEBase {
public:
    // The archive formats saveLayers takes.
    static constexpr uint32_t kBinaryFormat = 1;
    static constexpr uint32_t kXmlFormat = 2;

    virtual ~QESaveHelper();

    // Writes everything through the archive; a failure is thrown as a QEException.
    virtual void writeContent(QERecordArchiveBase& archive) = 0;

    // Saves in the format (QESaveFormatEnum flags) to the first destination given: the file
    // (overwritten), the stream, memory. Into memory an XML save gives its text as a BSTR (none,
    // VT_EMPTY, for no text) and a binary one its bytes as VT_ARRAY | VT_UI1. No destination:
    // 0x80049201 (message 227); allocation failures: E_OUTOFMEMORY; the failures of the streams,
    // the layers, the archives and writeContent pass unchanged.
    void save(uint32_t saveFormat, const NQLib500::SWCharString& fileName, IStream* stream,
              VARIANT* memoryOutput);

    // Writes the layers asked for, the outermost first, and the archive over out (format
    // kBinaryFormat or kXmlFormat); an XML archive written for memory is UTF-16 text.
    void saveLayers(QEDataStreamBase& out, uint32_t format, bool compress, bool base64,
                    bool encrypt, bool xmlToMemory);

protected:
    explicit QESaveHelper(CQESession* session) noexcept;

private:
    void saveArchive(QEDataStreamBase& out, uint32_t format, bool xmlToMemory);
    NQLib500::SWCharString tempFolder() const;
};

#endif
