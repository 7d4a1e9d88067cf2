// The type library's enumerations that only the engine's interfaces use. Those whose numbers
// also travel to drivers live in zxdb_qeenums.h, which this header brings in.
#ifndef ZXQE_QETYPELIBENUMS_H
#define ZXQE_QETYPELIBENUMS_H

#include "zxdb_shared/zxdb_qeenums.h"

// Saved-data formats: one archive kind, and for the binary archive the layers around it.
enum QESaveFormatEnum {
    QESaveFormat_Default = 0,
    QESaveFormat_Tslv = 1,
    QESaveFormat_Xml = 2,
    QESaveFormat_CompressData = 0x10000,
    QESaveFormat_EncryptData = 0x20000,
    QESaveFormat_Base64Encode = 0x40000
};

#endif
