// QELoadHelper: opens saved data for reading. XML is parsed from a file or an IStream. Binary data
// is read from a file, an IStream or a byte array, and its layers are recognised from the
// outside in: the marker "BASE64++" puts a Base64 decoder on the source; a stream header puts
// a decrypting and then an inflating reader on top; a buffered window goes on a top stream that
// does not buffer by itself; the binary archive reads from the top.
#ifndef ZXQE_PERSIST_QELOADHELPER_H
#define ZXQE_PERSIST_QELOADHELPER_H

#include "qebase.h"
#include "qedatastreambase.h"
#include "qerecordarchivebase.h"

#include "nqlib/swcharstring.h"
#include "win/objidl.h"
#include "win/oaidl.h"

#include <cstdint>
#include <memory>

class QELoadHelper : public QEBase {
public:
    explicit QELoadHelper(CQESession* session) noexcept;
    // Closes.
    virtual ~QELoadHelper();
    QELoadHelper(const QELoadHelper&) = delete;
    QELoadHelper& operator=(const QELoadHelper&) = delete;

    // Builds the reading chain and the archive for data saved in the format (QESaveFormatEnum
    // flags; only QESaveFormat_Xml counts, the layers are recognised) from the file, else the
    // stream, else the byte array; XML from the file, else the stream. No source, or only a
    // byte array for XML: 0x80049202 (message 229). On failure nothing stays open, and the
    // failure passes unchanged.
    void open(uint32_t saveFormat, const NQLib500::SWCharString& fileName, IStream* stream,
              SAFEARRAY* byteArray);
    // Deletes the archive, the buffered window, the inflating, decrypting and Base64 readers and
    // the source, in this order, then frees the copy of the byte array.
    void close() noexcept;

    // The archive to read from; null until open succeeds.
    QERecordArchiveBase* getArchive() const noexcept { return archive.get(); }

private:
    void openXml(const NQLib500::SWCharString& fileName, IStream* stream);
    void openBinary(const NQLib500::SWCharString& fileName, IStream* stream, SAFEARRAY* byteArray);

    std::unique_ptr<QEDataStreamBase> sourceStream;
    std::unique_ptr<QEDataStreamBase> base64Stream;
    std::unique_ptr<QEDataStreamBase> decompressStream;
    std::unique_ptr<QEDataStreamBase> decryptStream;
    std::unique_ptr<QEDataStreamBase> bufferedStream;
    std::unique_ptr<QERecordArchiveBase> archive;
    std::unique_ptr<BYTE[]> byteArrayCopy;
};

#endif
