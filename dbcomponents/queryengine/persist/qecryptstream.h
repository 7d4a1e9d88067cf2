// Encryption of saved data: AES-128 in CFB-128 mode with the saved-data key and a fresh
// initialisation vector for every save, which the stream header stores in the clear.
#ifndef ZXQE_PERSIST_QECRYPTSTREAM_H
#define ZXQE_PERSIST_QECRYPTSTREAM_H

#include "qedatastreambase.h"

inline constexpr uint32_t kInitVectorLength = 16;

// Fills iv (kInitVectorLength bytes) from the system's cryptographically secure generator. No
// random bytes to be had: 0x80049022 (message 258).
void MakeInitVector(BYTE* iv);

// Encrypts or decrypts the source from its position to its end with the saved-data key and iv,
// into the destination, or back over the source when there is none. Closed streams, a short
// read or an unusable key setting: 0x80049022 (message 258).
void CryptStream(const BYTE* iv, QEDataStreamBase& source, QEDataStreamBase* destination,
                 bool encrypt);
inline void EncryptStream(const BYTE* iv, QEDataStreamBase& source, QEDataStreamBase* destination) {
    CryptStream(iv, source, destination, true);
}

#endif
