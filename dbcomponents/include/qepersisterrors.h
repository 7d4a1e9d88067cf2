// The failures of the persistence layer's streams and archives, with their string-table
// messages.
#ifndef ZXQE_PERSIST_QEPERSISTERRORS_H
#define ZXQE_PERSIST_QEPERSISTERRORS_H

#include "win/hresult.h"

#include <cstdint>

// A file cannot be opened or created, or is used while closed: "Unable to create the file '%1'."
inline constexpr HRESULT kQEFileOpenFailed = ZX_HR(0x80049101u);
inline constexpr uint32_t kQEFileOpenFailedMessage = 192;
// "An error occured while reading from the file '%1'."
inline constexpr HRESULT kQEFileReadFailed = ZX_HR(0x80049102u);
inline constexpr uint32_t kQEFileReadFailedMessage = 194;
// A file write or seek fails: "An error occured while writing to the file '%1'."
inline constexpr HRESULT kQEFileWriteFailed = ZX_HR(0x80049103u);
inline constexpr uint32_t kQEFileWriteFailedMessage = 193;
// A file's close, length or position fails: "An error occured accessing file '%1'."
inline constexpr HRESULT kQEFileAccessFailed = ZX_HR(0x80049104u);
inline constexpr uint32_t kQEFileAccessFailedMessage = 223;
// The data ends early: "The end of the file has been reached." (a decoding reader gives it with
// no message).
inline constexpr HRESULT kQEEndOfData = ZX_HR(0x80049105u);
inline constexpr uint32_t kQEEndOfDataMessage = 224;
// A decoding reader asked to seek from its end.
inline constexpr HRESULT kQESeekFromEnd = ZX_HR(0x80049106u);
// "An attempt was made to read past the end of a TSLV record."
inline constexpr HRESULT kQEPastRecordEnd = ZX_HR(0x80049200u);
inline constexpr uint32_t kQEPastRecordEndMessage = 225;
// Compressing or decompressing fails (a closed stream, a short read, an invalid or truncated
// zlib stream): "An error occured during data compression or decompression."
inline constexpr HRESULT kQECompressionFailed = ZX_HR(0x80049017u);
inline constexpr uint32_t kQECompressionFailedMessage = 254;
// Base64 encoding or decoding fails: "An error occured during data encoding or decoding."
inline constexpr HRESULT kQECodingFailed = ZX_HR(0x80049021u);
inline constexpr uint32_t kQECodingFailedMessage = 257;
// Encrypting or decrypting fails, or the saved-data key setting is unusable: "An error occured
// while encrypting or decrypting data."
inline constexpr HRESULT kQECipherFailed = ZX_HR(0x80049022u);
inline constexpr uint32_t kQECipherFailedMessage = 258;
// "Unable to load data saved in an incompatible format from a newer version."
inline constexpr HRESULT kQENewerFormat = ZX_HR(0x80049023u);
inline constexpr uint32_t kQENewerFormatMessage = 259;
// An object that a save or load needs as persistable is not: "The specified object cannot be
// persisted."
inline constexpr HRESULT kQENotPersistable = ZX_HR(0x80049207u);
inline constexpr uint32_t kQENotPersistableMessage = 233;

// A session saver asked to save while its previous save is kept: "Unable to save until the
// previous save operation is finished."
inline constexpr HRESULT kQESaveInProgress = ZX_HR(0x80049203u);
inline constexpr uint32_t kQESaveInProgressMessage = 226;
// A session loader asked to load while its previous load is kept: "Unable to load until the
// previous load operation is finished."
inline constexpr HRESULT kQELoadInProgress = ZX_HR(0x80049204u);
inline constexpr uint32_t kQELoadInProgressMessage = 228;
// A save id asked for an object that the save did not register: "The specified object was not
// saved."
inline constexpr HRESULT kQENotSaved = ZX_HR(0x80049208u);
inline constexpr uint32_t kQENotSavedMessage = 234;

// A save with neither a file, a stream nor memory to write to: "No destination has been
// specified."
inline constexpr HRESULT kQENoDestination = ZX_HR(0x80049201u);
inline constexpr uint32_t kQENoDestinationMessage = 227;
// A load with no source, or an XML load from a byte array, or an XML archive read without a
// document: "No source has been specified."
inline constexpr HRESULT kQENoSource = ZX_HR(0x80049202u);
inline constexpr uint32_t kQENoSourceMessage = 229;
// An XML document that cannot be read or does not parse: "Failed to load XML data."
inline constexpr HRESULT kQEXmlLoadFailed = ZX_HR(0x80049205u);
inline constexpr uint32_t kQEXmlLoadFailedMessage = 230;
// An element missing where a record or value is read, or of another name, or a value text that
// does not convert: "Invalid XML data format."
inline constexpr HRESULT kQEXmlInvalidFormat = ZX_HR(0x80049206u);
inline constexpr uint32_t kQEXmlInvalidFormatMessage = 231;

#endif
