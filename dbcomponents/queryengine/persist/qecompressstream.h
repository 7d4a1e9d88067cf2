// Compression of saved data: the zlib format at level 3, written from a source stream's position
// to its end into a destination in blocks of kCompressBlockSize bytes.
#ifndef ZXQE_PERSIST_QECOMPRESSSTREAM_H
#define ZXQE_PERSIST_QECOMPRESSSTREAM_H

#include "qedatastreambase.h"

#include "win/hresult.h"

class CQESession;

// Below 65,535, so that every count handed to zlib fits 16 bits.
inline constexpr uint32_t kCompressBlockSize = 64512;
inline constexpr int kCompressionLevel = 3;

// Compresses (or, with compress false, inflates) the source from its position to its end into
// the destination. Never throws: a failure is raised for the error owner and returned. Closed
// streams, a short read and an invalid or truncated zlib stream: 0x80049017 (message 254).
HRESULT CompressStream(QEDataStreamBase& source, QEDataStreamBase& destination, bool compress,
                       CQESession* errorOwner) noexcept;

#endif
