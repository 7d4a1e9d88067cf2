// The stream header in front of binary saved data that is compressed or encrypted: the magic
// "QENG", the format version, the header's own length, the layer flags, the uncompressed length,
// and the versions of the layers with the initialisation vector of the encryption. All numbers
// big-endian. A reader skips fields of a longer header that it does not know.
#ifndef ZXQE_PERSIST_QESTREAMHEADER_H
#define ZXQE_PERSIST_QESTREAMHEADER_H

#include "qedatastreambase.h"

#include "win/hresult.h"

class CQESession;

// Magic, format version, header length, flags and uncompressed length.
inline constexpr uint32_t MinimumHeaderLength = 18;
inline constexpr uint32_t kStreamHeaderIvLength = 16;

// Writes the header at the stream's position; iv (kStreamHeaderIvLength bytes) is required
// when encrypted. A failure is raised for the error owner and returned.
HRESULT WriteStreamHeader(CQESession* errorOwner, QEDataStreamBase& stream, bool compressed,
                          uint32_t uncompressedLength, bool encrypted, const BYTE* iv);

// Reads a header at the stream's position and leaves the stream after it. Data that does not
// begin with the magic is no failure: hasHeader is false and the stream is back where it was.
// Layer versions above this one's, or a header length below the fields it announces:
// 0x80049023 (message 259). iv may be null. A failure is raised for the error owner and
// returned.
HRESULT ReadStreamHeader(CQESession* errorOwner, QEDataStreamBase& stream, bool& hasHeader,
                         bool& compressed, uint32_t& uncompressedLength, bool& encrypted,
                         BYTE* iv);

#endif
