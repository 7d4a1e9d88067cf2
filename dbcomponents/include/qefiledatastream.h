// QEFileDataStream: a stream over a file. Created closed; opened by one of its open operations,
// and may be opened again after close. Failures carry the file name for the message.
#ifndef ZXQE_PERSIST_QEFILEDATASTREAM_H
#define ZXQE_PERSIST_QEFILEDATASTREAM_H

#include "qedatastreambase.h"

#include "nqlib/swcharstring.h"

#include <sys/types.h>

class QEFileDataStream final : public QEDataStreamBase {
public:
    QEFileDataStream() = default;
    ~QEFileDataStream() override;

    // Opens with the open(2) flags and, for a created file, the permissions (the process's
    // umask applies). The stream must be closed. Sharing is not restricted on this system.
    void open(const NQLib500::SWCharString& fileName, int openFlags, mode_t permissions);
    // Read-only, for sequential reading.
    void openForReading(const NQLib500::SWCharString& fileName);
    // Read and write, creating the file: with overwrite an existing file is truncated, without
    // it the file must not exist yet.
    void openForWriting(const NQLib500::SWCharString& fileName, bool overwrite);

    // Creates a new, uniquely named file prefix + six characters + extension in the folder (the
    // system's temporary folder when empty), exclusively and readable by the owner only, and
    // returns its full name. Failure: E_UNEXPECTED.
    static NQLib500::SWCharString createTempFile(const NQLib500::SWCharString& directory,
                                                 const NQLib500::SWCharString& prefix,
                                                 const NQLib500::SWCharString& extension);
    // Opens a new file in the folder (the system's temporary folder when empty) for reading and
    // writing, made as createTempFile makes one, and removes its name at once: nothing of it is
    // left once the stream closes, whatever happens. The stream must be closed. Failure:
    // 0x80049101 (message 192) with the folder.
    void openTemporary(const NQLib500::SWCharString& directory);

    uint32_t read(void* buffer, uint32_t count) override;
    void write(const void* buffer, uint32_t count) override;
    int64_t seek(int64_t offset, uint32_t origin) override;
    int64_t tell() override;
    int64_t length() override;
    bool isOpen() override { return fd >= 0; }
    void close() override;
    bool isBuffered() override { return false; }

    const NQLib500::SWCharString& getFileName() const noexcept { return fileName; }

private:
    [[noreturn]] void fail(HRESULT hr, uint32_t messageId) const;

    NQLib500::SWCharString fileName;
    int fd = -1;
};

#endif
