// Helpers of the persistence tests: the failure a call throws, byte vectors from hex text or a
// pattern, the bytes a stream holds or yields, and streams that count what reaches them.
#ifndef ZX_TESTS_PERSISTTESTING_H
#define ZX_TESTS_PERSISTTESTING_H

#include "qedatastreambase.h"
#include "qeexception.h"
#include "qememorydatastream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zxtest {

using Bytes = std::vector<uint8_t>;

// "D8 1E 00" into its bytes.
inline Bytes hexBytes(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// n bytes of a fixed pseudo-random sequence: data that does not compress.
inline Bytes pattern(size_t n, uint32_t seed = 1) {
    Bytes bytes(n);
    uint32_t x = seed;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return bytes;
}

// The bytes a memory stream holds.
inline Bytes contents(QEMemoryDataStream& stream) {
    const BYTE* data = stream.getData();
    return data ? Bytes(data, data + stream.length()) : Bytes();
}

// Everything the stream yields from its position on, read piece bytes at a time.
inline Bytes readAll(QEDataStreamBase& stream, uint32_t piece = 65536) {
    Bytes all;
    Bytes buffer(piece);
    for (;;) {
        const uint32_t n = stream.read(buffer.data(), piece);
        all.insert(all.end(), buffer.begin(), buffer.begin() + n);
        if (n == 0)
            return all;
    }
}

// The QEException that the call throws; none when it returns.
inline std::optional<QEException> thrownBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const QEException& failure) {
        return failure;
    }
    return std::nullopt;
}

// The HRESULT the call throws, S_OK when it returns.
inline HRESULT failureOf(const std::function<void()>& call) {
    const auto failure = thrownBy(call);
    return failure ? failure->hr : S_OK;
}

// A stream that keeps only its position and length: for writing more data than memory holds.
class CountingDataStream final : public QEDataStreamBase {
public:
    uint32_t read(void*, uint32_t) override { return 0; }
    void write(const void*, uint32_t count) override {
        position += count;
        end = std::max(end, position);
    }
    int64_t seek(int64_t offset, uint32_t origin) override {
        position = (origin == kFromStart ? 0 : origin == kFromCurrent ? position : end) + offset;
        return position;
    }
    int64_t tell() override { return position; }
    int64_t length() override { return end; }
    bool isOpen() override { return true; }
    void close() override {}
    bool isBuffered() override { return true; }

    int64_t position = 0;
    int64_t end = 0;
};

} // namespace zxtest

#endif
