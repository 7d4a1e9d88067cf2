// QEDataStreamInputSource: a data stream as the input of the XML parser, read from its position
// to its end. A failure of the stream ends the input there and is kept, so that the loader can
// pass it on unchanged instead of reporting a document cut short.
#ifndef ZXQE_PERSIST_QEDATASTREAMINPUTSOURCE_H
#define ZXQE_PERSIST_QEDATASTREAMINPUTSOURCE_H

#include "qedatastreambase.h"
#include "qeexception.h"

#include <xercesc/sax/InputSource.hpp>

#include <optional>

class QEDataStreamInputSource final : public xercesc::InputSource {
public:
    // The stream is not owned and must outlive the parse.
    explicit QEDataStreamInputSource(QEDataStreamBase& stream);

    xercesc::BinInputStream* makeStream() const override;

    // The failure that ended the input early; none when the stream was read to its end.
    const std::optional<QEException>& getStreamFailure() const noexcept { return streamFailure; }

private:
    QEDataStreamBase& stream;
    mutable std::optional<QEException> streamFailure;
};

#endif
