/*
 * Runs one save from the format flags to the finished destination. saveLayers handles the
 * outermost layer asked for and calls itself with that flag off, until saveArchive hands an
 * archive to writeContent. Base64 and compression need the complete inner result first, so each
 * collects it in a spill stream, rewinds it and converts it into out. Encryption without
 * compression works on out itself.
 */
#include "qesavehelper.h"

#include "qebase64.h"
#include "qebuffereddatastream.h"
#include "qecompressstream.h"
#include "qecryptstream.h"
#include "qeencryptingdatastream.h"
#include "qeexception.h"
#include "qesavedestination.h"
#include "qesession.h"
#include "qespilldatastream.h"
#include "qestreamheader.h"
#include "qetslvrecordarchive.h"
#include "qetypelibenums.h"
#include "qexmlrecordarchive.h"
#include "qexmlwriter.h"

#include <memory>
#include <new>

using NQLib500::SWCharString;

namespace {

void throwFailed(HRESULT hr) {
    if (FAILED(hr))
        throw QEException(hr);
}

} // namespace

QESaveHelper::QESaveHelper(CQESession* session) noexcept : QEBase(session, true) {}

QESaveHelper::~QESaveHelper() = default;

SWCharString QESaveHelper::tempFolder() const {
    return qeSession ? qeSession->getTempPath() : SWCharString();
}

void QESaveHelper::save(uint32_t saveFormat, const SWCharString& fileName, IStream* stream,
                        VARIANT* memoryOutput) {
    const bool xml = (saveFormat & QESaveFormat_Xml) != 0;
    // The XML flag wins: the three layer flags are dropped without an error when it is set.
    const bool compress = !xml && (saveFormat & QESaveFormat_CompressData) != 0;
    const bool encrypt = !xml && (saveFormat & QESaveFormat_EncryptData) != 0;
    const bool base64 = !xml && (saveFormat & QESaveFormat_Base64Encode) != 0;
    try {
        QESaveDestination destination(fileName, stream, memoryOutput);
        {
            QEBufferedDataStream buffered(destination.getStream(),
                                          QEDataStreamBase::kBufferedWindow);
            saveLayers(buffered, xml ? kXmlFormat : kBinaryFormat, compress, base64, encrypt,
                       xml && destination.isMemory());
            // Bytes still held in the buffer must reach the destination before storeText or
            // storeBytes reads it, so the order is buffer, store, destination.
            buffered.close();
        }
        if (xml)
            destination.storeText();
        else
            destination.storeBytes();
        destination.close();
    } catch (const std::bad_alloc&) {
        throw QEException(E_OUTOFMEMORY);
    }
}

void QESaveHelper::saveLayers(QEDataStreamBase& out, uint32_t format, bool compress, bool base64,
                              bool encrypt, bool xmlToMemory) {
    if (base64) {
        QESpillDataStream encoded(tempFolder());
        // Base64 is off in the inner call, which ends the recursion; compression and encryption go
        // on inside, so the text encodes their header too.
        saveLayers(encoded, format, compress, false, encrypt, false);
        encoded.seek(0, QEDataStreamBase::kFromStart);
        WriteBase64Marker(out);
        Base64EncodeStream(encoded, out);
        return;
    }
    if (compress) {
        QESpillDataStream archive(tempFolder());
        saveLayers(archive, format, false, false, false, false);
        archive.seek(0, QEDataStreamBase::kFromStart);
        const int64_t length = archive.length();
        // The header takes the archive's length before compression as 32 bits. An archive over
        // 4294967295 bytes is refused here, before anything is written to out.
        if (length > int64_t(UINT32_MAX))
            throw QEException(E_UNEXPECTED);
        BYTE iv[kInitVectorLength] = {};
        if (encrypt)
            MakeInitVector(iv);
        throwFailed(WriteStreamHeader(qeSession, out, true, uint32_t(length), encrypt, iv));
        if (!encrypt) {
            throwFailed(CompressStream(archive, out, true, qeSession));
            return;
        }
        // The compressed bytes encrypted as they are written: what encrypting them in place
        // afterwards would give, without reading them back.
        QEEncryptingDataStream encrypting(out, iv);
        throwFailed(CompressStream(archive, encrypting, true, qeSession));
        return;
    }
    if (encrypt) {
        BYTE iv[kInitVectorLength];
        MakeInitVector(iv);
        throwFailed(WriteStreamHeader(qeSession, out, false, 0, true, iv));
        // The position just after the header, which stays unencrypted. The archive is first
        // written plain from here, then the seek goes back and EncryptStream works over it, so out
        // must allow seeking and reading.
        const int64_t start = out.tell();
        saveLayers(out, format, false, false, false, false);
        out.seek(start, QEDataStreamBase::kFromStart);
        EncryptStream(iv, out, nullptr);
        return;
    }
    saveArchive(out, format, xmlToMemory);
}

void QESaveHelper::saveArchive(QEDataStreamBase& out, uint32_t format, bool xmlToMemory) {
    if (format == kXmlFormat) {
        // Text for memory becomes a BSTR, which holds UTF-16; files and streams get UTF-8.
        QEXmlWriter writer(qeSession, out,
                           xmlToMemory ? QEXmlWriter::kUtf16Output : QEXmlWriter::kUtf8Output);
        QEXmlRecordArchive archive(writer);
        writeContent(archive);
        return;
    }
    QETslvRecordArchive archive(out, true);
    archive.setMasking(true);
    writeContent(archive);
}
