#include "qedatastreaminputsource.h"

#include <xercesc/util/BinInputStream.hpp>

#include <algorithm>
#include <new>

namespace {

// The parser asks for blocks of a few kilobytes; the count is bounded all the same.
constexpr XMLSize_t kLargestRead = XMLSize_t(1) << 30;

class StreamInput final : public xercesc::BinInputStream {
public:
    StreamInput(QEDataStreamBase& stream_, std::optional<QEException>& failure_)
        : stream(stream_), failure(failure_) {}

    XMLFilePos curPos() const override { return position; }

    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override {
        // Nothing is thrown through the parser: a failure ends the input and is kept.
        if (failure)
            return 0;
        try {
            const uint32_t n = stream.read(toFill, uint32_t(std::min(maxToRead, kLargestRead)));
            position += n;
            return n;
        } catch (const QEException& thrown) {
            failure = thrown;
        } catch (const std::bad_alloc&) {
            failure = QEException(E_OUTOFMEMORY);
        } catch (...) {
            failure = QEException(E_FAIL);
        }
        return 0;
    }

    const XMLCh* getContentType() const override { return nullptr; }

private:
    QEDataStreamBase& stream;
    std::optional<QEException>& failure;
    XMLFilePos position = 0;
};

// The parser names its input by a system id; nothing is resolved against it, since no
// external entity is fetched.
constexpr XMLCh kSystemId[] = u"saved-data";

} // namespace

QEDataStreamInputSource::QEDataStreamInputSource(QEDataStreamBase& stream_) : stream(stream_) {
    setSystemId(kSystemId);
}

xercesc::BinInputStream* QEDataStreamInputSource::makeStream() const {
    return new StreamInput(stream, streamFailure);
}
