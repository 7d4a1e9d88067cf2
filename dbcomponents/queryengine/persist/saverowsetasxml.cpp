#include "saverowsetasxml.h"

#include "qebuffereddatastream.h"
#include "qeexception.h"
#include "qerowsetxmlgenerator.h"
#include "qesavedestination.h"
#include "qexmlwriter.h"

#include <new>

void SaveRowsetAsXml(CQESession* session, IQERowset* rowset, bool includeSchema,
                     bool includeData, bool includeRowNumbers, bool includeChildRowsets,
                     int32_t rowLimit, const NQLib500::SWCharString& fileName, IStream* stream,
                     VARIANT* memoryOutput) {
    // Checked before the destination is opened, so that no file is overwritten for nothing.
    if (!rowset)
        throw QEException(E_INVALIDARG);
    try {
        QESaveDestination destination(fileName, stream, memoryOutput);
        {
            QEBufferedDataStream buffered(destination.getStream(),
                                          QEDataStreamBase::kBufferedWindow);
            QEXmlWriter writer(session, buffered,
                               destination.isMemory() ? QEXmlWriter::kUtf16Output
                                                      : QEXmlWriter::kUtf8Output);
            QERowsetXmlGenerator generator(session, writer, rowset, includeRowNumbers,
                                           includeChildRowsets, rowLimit);
            generator.generate(includeSchema, includeData);
            buffered.close();
        }
        destination.storeText();
        destination.close();
    } catch (const std::bad_alloc&) {
        throw QEException(E_OUTOFMEMORY);
    }
}
