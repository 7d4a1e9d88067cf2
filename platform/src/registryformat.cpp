/*
 * Turns a registry tree into the bytes of one file and back. Encoding writes the payload behind a
 * blank header, then fills the header in, because its checksum and length come from the finished
 * payload. Decoding goes the other way: header, length and checksum are checked before the payload
 * is parsed, key by key, into a tree of its own. The caller's root and header are assigned only
 * after that parse has reached the exact end, so a failed decode leaves both as they were.
 */
#include "registryformat.h"

#include "crc32.h"

#include <cstring>

namespace zx {

namespace {

constexpr char kMagic[8] = {'Z', 'X', 'R', 'E', 'G', 'T', 'R', 'E'};
constexpr uint32_t kFormatVersion = 1;

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}

    template <typename T>
    void number(T value) {
        // Shifting gives the low byte first whatever the byte order of the machine: 0x01020304 as
        // a uint32_t is stored as 04 03 02 01. The width in the file is that of T, which is why
        // callers cast sizes to uint32_t first.
        for (size_t i = 0; i < sizeof(T); ++i) {
            out_.push_back(uint8_t(uint64_t(value) >> (8 * i)));
        }
    }
    void text(const std::u16string& s) {
        number(uint32_t(s.size()));
        for (char16_t c : s) {
            number(uint16_t(c));
        }
    }
    void key(const RegistryKey& key) {
        text(key.name());
        number(key.lastWrite());
        number(uint32_t(key.values().size()));
        for (const auto& value : key.values()) {
            text(value.name);
            number(value.type);
            number(uint32_t(value.data.size()));
            out_.insert(out_.end(), value.data.begin(), value.data.end());
        }
        number(uint32_t(key.subkeys().size()));
        for (const auto& sub : key.subkeys()) {
            // Recursion writes each subtree whole before the next sibling, the order Reader::key
            // expects.
            this->key(sub);
        }
    }

private:
    std::vector<uint8_t>& out_;
};

// Every read checks the bytes that remain; the first failure sticks.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> in) : in_(in) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == in_.size(); }

    template <typename T>
    T number() {
        // A failed read yields 0, which is also a valid number, so callers look at ok_ before they
        // trust a result.
        if (!take(sizeof(T))) {
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            // take() has already moved pos_ past the number, so its bytes lie behind pos_: after a
            // uint32_t read moves it from 8 to 12, they are 8 to 11.
            v |= uint64_t(in_[pos_ - sizeof(T) + i]) << (8 * i);
        }
        return T(v);
    }
    std::u16string text() {
        const uint32_t length = number<uint32_t>();
        // Checked before the string is allocated, so a false length cannot ask for gigabytes.
        // Dividing the remainder avoids the overflow that doubling the length could bring: with 7
        // bytes left, 3 units pass and 4 fail.
        if (!ok_ || length > (in_.size() - pos_) / 2) {
            ok_ = false;
            return {};
        }
        std::u16string s(length, u'\0');
        for (auto& c : s) {
            c = char16_t(number<uint16_t>());
        }
        return s;
    }
    std::vector<uint8_t> bytes(uint32_t length) {
        if (!take(length)) {
            return {};
        }
        return {in_.begin() + ptrdiff_t(pos_ - length), in_.begin() + ptrdiff_t(pos_)};
    }
    // Reads one key and its subtree into `key`; `depth` counts the keys above it.
    void key(RegistryKey& key, size_t depth, std::string& why) {
        // The root has depth 0, so a key at depth 512 is still read and one at 513 is refused.
        // This also bounds the recursion.
        if (depth > kRegistryMaxDepth) {
            fail(why, "keys nested too deep");
            return;
        }
        std::u16string name = text();
        const uint64_t lastWrite = number<uint64_t>();
        key = RegistryKey(std::move(name), lastWrite);
        const uint32_t values = number<uint32_t>();
        // The count comes from the file and is not used to reserve memory; a count that is too
        // large ends the loop at the first read past the end.
        for (uint32_t i = 0; ok_ && i < values; ++i) {
            RegistryValue value;
            value.name = text();
            value.type = number<uint32_t>();
            value.data = bytes(number<uint32_t>());
            key.appendValue(std::move(value));
        }
        const uint32_t subkeys = number<uint32_t>();
        for (uint32_t i = 0; ok_ && i < subkeys; ++i) {
            RegistryKey sub;
            this->key(sub, depth + 1, why);
            // addSubkey() finds the sorted place itself, so the order in the file need not be
            // relied on.
            if (ok_ && !key.addSubkey(std::move(sub))) {
                fail(why, "a subkey appears twice");
                return;
            }
        }
        // Failed reads only clear ok_, so the reason is supplied here. One already set by a deeper
        // key is kept, which requires `why` to be empty when decoding starts.
        if (!ok_ && why.empty()) {
            why = "the contents end early";
        }
    }

private:
    bool take(size_t n) {
        // pos_ never passes the size, so the subtraction cannot wrap, while pos_ + n could for a
        // large n.
        if (!ok_ || n > in_.size() - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    void fail(std::string& why, const char* reason) {
        ok_ = false;
        why = reason;
    }

    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace

std::vector<uint8_t> encodeRegistry(const RegistryKey& root, uint64_t generation) {
    std::vector<uint8_t> out(RegistryFileHeader::kSize);
    Writer payload(out);
    payload.key(root);
    const size_t length = out.size() - RegistryFileHeader::kSize;

    std::vector<uint8_t> header;
    Writer head(header);
    for (char c : kMagic) {
        head.number(uint8_t(c));
    }
    head.number(kFormatVersion);
    head.number(crc32(out.data() + RegistryFileHeader::kSize, length));
    head.number(uint64_t(length));
    head.number(generation);
    std::memcpy(out.data(), header.data(), RegistryFileHeader::kSize);
    return out;
}

std::optional<RegistryFileHeader> decodeRegistryHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < RegistryFileHeader::kSize ||
        std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    // The 24 bytes after the magic hold the remaining fields: 4 + 4 + 8 + 8. The checksum is only
    // returned, since the payload may not be at hand.
    Reader in(bytes.subspan(sizeof kMagic, RegistryFileHeader::kSize - sizeof kMagic));
    if (in.number<uint32_t>() != kFormatVersion) {
        return std::nullopt;
    }
    RegistryFileHeader header;
    header.checksum = in.number<uint32_t>();
    header.payloadLength = in.number<uint64_t>();
    header.generation = in.number<uint64_t>();
    return header;
}

bool decodeRegistry(std::span<const uint8_t> bytes, RegistryKey& root, RegistryFileHeader& header,
                    std::string& why) {
    const auto head = decodeRegistryHeader(bytes);
    if (!head) {
        why = "no registry header";
        return false;
    }
    const std::span<const uint8_t> payload = bytes.subspan(RegistryFileHeader::kSize);
    if (head->payloadLength != payload.size()) {
        why = payload.size() < head->payloadLength ? "the file is cut short"
                                                   : "the file is longer than its header says";
        return false;
    }
    if (crc32(payload.data(), payload.size()) != head->checksum) {
        why = "checksum mismatch";
        return false;
    }
    Reader in(payload);
    RegistryKey decoded;
    in.key(decoded, 0, why);
    // Parsing may succeed and still leave bytes over, which counts as damage too.
    if (!in.ok() || !in.atEnd()) {
        if (why.empty()) {
            why = "unexpected data after the contents";
        }
        return false;
    }
    root = std::move(decoded);
    header = *head;
    return true;
}

} // namespace zx
