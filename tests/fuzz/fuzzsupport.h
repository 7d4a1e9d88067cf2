// What the fuzz entry points share: reading their input as a few control bytes followed by text
// or bytes, and a private folder for the files that readers of files are given.
#ifndef ZX_TESTS_FUZZ_FUZZSUPPORT_H
#define ZX_TESTS_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace zxfuzz {

// The input, read from the front.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t left() const { return size_ - pos_; }
    // The next byte; 0 once the input is used up.
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // The rest of the input as bytes.
    std::string_view rest() {
        const std::string_view bytes(reinterpret_cast<const char*>(data_) + pos_, left());
        pos_ = size_;
        return bytes;
    }
    // The rest as UTF-16 text: pairs of bytes when `wide`, else each byte widened (so that
    // seeds of plain text stay readable).
    std::u16string text(bool wide) {
        const std::string_view bytes = rest();
        std::u16string units;
        if (wide) {
            units.resize(bytes.size() / 2);
            if (!units.empty())
                std::memcpy(units.data(), bytes.data(), units.size() * 2);
        } else {
            units.reserve(bytes.size());
            for (const char c : bytes)
                units.push_back(char16_t(static_cast<unsigned char>(c)));
        }
        return units;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A folder of the process's own, made on first use and removed when the process ends.
class Folder {
public:
    static Folder& instance() {
        static Folder folder;
        return folder;
    }
    const std::string& path() const { return path_; }
    // Writes the file whole under a new name and moves it into place, so that a reader that
    // compares files by identity sees a new one each time.
    std::string write(const std::string& name, std::string_view bytes) {
        const std::string target = path_ + "/" + name;
        const std::string fresh = target + ".new";
        std::ofstream(fresh, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
        std::filesystem::rename(fresh, target);
        return target;
    }

private:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zxfuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path_;
};

// Points the registry of the process at the private folder, which starts empty: settings read
// from it (the saved-data key, the year shift of dates) have their defaults.
inline void useOwnRegistry() {
    setenv("ZX_REGISTRY_DIR", Folder::instance().path().c_str(), 1);
}

} // namespace zxfuzz

#endif
