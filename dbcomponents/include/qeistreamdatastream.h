// QEIStreamDataStream: a stream over a COM IStream, holding one reference on it from
// construction until close. Failed calls are thrown with their HRESULT and no message.
#ifndef ZXQE_PERSIST_QEISTREAMDATASTREAM_H
#define ZXQE_PERSIST_QEISTREAMDATASTREAM_H

#include "qedatastreambase.h"

#include "win/objidl.h"

class QEIStreamDataStream final : public QEDataStreamBase {
public:
    explicit QEIStreamDataStream(IStream* stream) noexcept;
    ~QEIStreamDataStream() override;

    // Calls Read until the count is reached or a call reads nothing: an IStream may hand out
    // fewer bytes than asked before its end.
    uint32_t read(void* buffer, uint32_t count) override;
    // Calls Write until every byte is written; a call that writes nothing fails with
    // STG_E_MEDIUMFULL.
    void write(const void* buffer, uint32_t count) override;
    int64_t seek(int64_t offset, uint32_t origin) override;
    int64_t tell() override { return seek(0, kFromCurrent); }
    // The size that Stat reports.
    int64_t length() override;
    bool isOpen() override { return stream != nullptr; }
    void close() override;
    bool isBuffered() override { return false; }

private:
    IStream& requireStream() const;

    IStream* stream;
};

#endif
