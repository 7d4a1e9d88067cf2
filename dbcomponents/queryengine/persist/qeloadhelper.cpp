/*
 * Opens saved data from a file, an IStream or a byte array and builds the record archive that
 * reads it. XML is loaded as a whole document, while binary data passes through a chain of
 * streams, each reading from the one below: source, base64 decoding, decryption, decompression and
 * buffering. Only the layers that the data calls for are made. They refer to one another without
 * ownership; this object holds them all.
 */
#include "qeloadhelper.h"

#include "qebase64.h"
#include "qebase64decodedatastream.h"
#include "qebuffereddatastream.h"
#include "qecryptstream.h"
#include "qedecompressdatastream.h"
#include "qedecryptiondatastream.h"
#include "qeexception.h"
#include "qefiledatastream.h"
#include "qeistreamdatastream.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"
#include "qestreamheader.h"
#include "qetslvrecordarchive.h"
#include "qetypelibenums.h"
#include "qexmlrecordarchive.h"

#include "win/oleauto.h"
#include "win/safearray.h"
#include "win/variant.h"

#include <cstring>
#include <new>

using NQLib500::SWCharString;

namespace {

[[noreturn]] void noSource() {
    throw QEException(kQENoSource, kQENoSourceMessage);
}

// The bytes of the array, whatever its element type and dimensions; more than fit a signed
// 32-bit count: E_INVALIDARG.
uint32_t byteSizeOf(SAFEARRAY* array) {
    uint64_t elements = 1;
    for (USHORT d = 0; d < array->cDims; ++d)
        elements *= array->rgsabound[d].cElements;
    const uint64_t bytes = elements * array->cbElements;
    // An array of 100 by 50 elements of 4 bytes gives 20000. Without dimensions the product would
    // stay at 1 element, so that case is refused explicitly.
    if (array->cDims == 0 || bytes > uint64_t(INT32_MAX))
        throw QEException(E_INVALIDARG);
    return uint32_t(bytes);
}

} // namespace

QELoadHelper::QELoadHelper(CQESession* session) noexcept : QEBase(session, true) {}

QELoadHelper::~QELoadHelper() { close(); }

void QELoadHelper::close() noexcept {
    // Freed from the top of the chain down, since each layer refers to the one below it and the
    // memory stream reads from byteArrayCopy.
    archive.reset();
    bufferedStream.reset();
    decompressStream.reset();
    decryptStream.reset();
    base64Stream.reset();
    sourceStream.reset();
    byteArrayCopy.reset();
}

void QELoadHelper::open(uint32_t saveFormat, const SWCharString& fileName, IStream* stream,
                        SAFEARRAY* byteArray) {
    // Drops what an earlier call opened, so the object can be used again.
    close();
    if (fileName.isEmpty() && !stream && !byteArray)
        noSource();
    try {
        if (saveFormat & QESaveFormat_Xml)
            openXml(fileName, stream);
        else
            openBinary(fileName, stream, byteArray);
    } catch (const std::bad_alloc&) {
        close();
        throw QEException(E_OUTOFMEMORY);
    } catch (...) {
        // A failure part way leaves some layers built; they are removed, so that a failed open
        // leaves nothing behind.
        close();
        throw;
    }
}

void QELoadHelper::openXml(const SWCharString& fileName, IStream* stream) {
    // A byte array is not a source for XML, so one given alone ends here.
    if (fileName.isEmpty() && !stream)
        noSource();
    auto xml = std::make_unique<QEXmlRecordArchive>();
    VARIANT source;
    VariantInit(&source);
    if (!fileName.isEmpty()) {
        V_BSTR(&source) = SysAllocStringLen(fileName.data(), UINT(fileName.length()));
        if (!V_BSTR(&source))
            throw QEException(E_OUTOFMEMORY);
        // The type is set only once the string exists, so the variant never claims a value it
        // lacks.
        V_VT(&source) = VT_BSTR;
    } else {
        V_UNKNOWN(&source) = stream;
        // VariantClear releases the pointer, so the variant needs a reference of its own.
        stream->AddRef();
        V_VT(&source) = VT_UNKNOWN;
    }
    try {
        xml->loadDocument(source);
    } catch (...) {
        // VARIANT is a plain structure without a destructor, so it is cleared on the failing path
        // as well.
        VariantClear(&source);
        throw;
    }
    VariantClear(&source);
    archive = std::move(xml);
}

void QELoadHelper::openBinary(const SWCharString& fileName, IStream* stream,
                              SAFEARRAY* byteArray) {
    // A file name takes precedence over a stream, and a stream over a byte array.
    if (!fileName.isEmpty()) {
        auto file = std::make_unique<QEFileDataStream>();
        file->openForReading(fileName);
        sourceStream = std::move(file);
    } else if (stream) {
        sourceStream = std::make_unique<QEIStreamDataStream>(stream);
    } else {
        const uint32_t size = byteSizeOf(byteArray);
        // The bytes are copied, so the caller's array is not needed after opening. An empty array
        // still gets one byte.
        byteArrayCopy.reset(new (std::nothrow) BYTE[size ? size : 1]);
        if (!byteArrayCopy)
            throw QEException(E_OUTOFMEMORY);
        void* data = nullptr;
        const HRESULT hr = SafeArrayAccessData(byteArray, &data);
        if (FAILED(hr))
            throw QEException(hr);
        if (size > 0)
            std::memcpy(byteArrayCopy.get(), data, size);
        SafeArrayUnaccessData(byteArray);
        sourceStream = std::make_unique<QEMemoryDataStream>(byteArrayCopy.get(), size, 0);
    }
    QEDataStreamBase* top = sourceStream.get();

    bool base64 = false;
    // Base64 wraps everything else, the header included, so it has to be detected first.
    ReadBase64Marker(*top, base64);
    if (base64) {
        base64Stream = std::make_unique<QEBase64DecodeDataStream>(*top);
        top = base64Stream.get();
    }

    bool hasHeader = false;
    bool compressed = false;
    bool encrypted = false;
    uint32_t uncompressedLength = 0;
    BYTE iv[kInitVectorLength];
    // The header must be consumed before the decoders are made, because each notes its inner
    // stream's position at construction as the start of its data.
    const HRESULT hr =
        ReadStreamHeader(qeSession, *top, hasHeader, compressed, uncompressedLength, encrypted, iv);
    if (FAILED(hr))
        throw QEException(hr);
    // Decryption goes below decompression, so the decrypted bytes are what zlib receives.
    if (encrypted) {
        decryptStream = std::make_unique<QEDecryptionDataStream>(*top, iv);
        top = decryptStream.get();
    }
    if (compressed) {
        decompressStream = std::make_unique<QEDecompressDataStream>(*top);
        top = decompressStream.get();
    }
    // A top layer that already buffers is not wrapped a second time.
    if (!top->isBuffered()) {
        bufferedStream = std::make_unique<QEBufferedDataStream>(*top, QEDataStreamBase::kBufferedWindow);
        top = bufferedStream.get();
    }
    archive = std::make_unique<QETslvRecordArchive>(*top, false);
}
