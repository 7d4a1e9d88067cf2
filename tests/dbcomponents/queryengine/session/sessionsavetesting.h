// Saving and loading sessions as a client does: a session saver writing the objects a test
// names to a file or an IStream in a format, and a session loader reading the bytes back into
// another session.
#ifndef ZX_TESTS_SESSIONSAVETESTING_H
#define ZX_TESTS_SESSIONSAVETESTING_H

#include "connectiontesting.h"
#include "iqesessionloader.h"
#include "iqesessionsaver.h"
#include "memoryistream.h"
#include "safearrayhelpers.h"
#include "tempfolder.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zxtest {

using SavedBytes = std::vector<uint8_t>;

// Where saved data goes and comes from.
enum class Destination { File, Stream };

// A VARIANT holding an array of the objects (VT_ARRAY | VT_UNKNOWN).
inline CComVariant objectArray(const std::vector<IUnknown*>& objects) {
    CComVariant value;
    SAFEARRAY* array = nullptr;
    EXPECT_EQ(S_OK, MakeUnknownSafeArray(objects, &array));
    value.vt = VT_ARRAY | VT_UNKNOWN;
    value.parray = array;
    return value;
}

inline SavedBytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return SavedBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points the saver or loader at a new file of the folder or a new stream (over the bytes).
template <class SaverOrLoader>
void setSource(SaverOrLoader* target, Destination destination, const TempFolder& folder,
               const SavedBytes& bytes, CComPtr<MemoryIStream>& stream) {
    if (destination == Destination::File) {
        const std::string path = folder.file("session.sav");
        if (!bytes.empty()) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        CComBSTR name(NQLib500::SWCharString::fromUtf8(path).view());
        ASSERT_EQ(S_OK, target->put_FileName(name));
        return;
    }
    stream.Attach(MemoryIStream::create(bytes));
    ASSERT_EQ(S_OK, target->put_Stream(stream));
}

// The bytes a save of the objects gives; empty (and a test failure) when it fails. The saver
// stays with its save kept when one is asked for.
inline SavedBytes saveObjects(IQESession* session, const VARIANT& objects, uint32_t format,
                              QESaveOptionEnum options, Destination destination,
                              CComPtr<IQESessionSaver>* keep = nullptr) {
    CComPtr<IQESessionSaver> saver;
    EXPECT_EQ(S_OK, session->CreateSessionSaver(&saver));
    if (!saver)
        return {};
    TempFolder folder;
    CComPtr<MemoryIStream> stream;
    setSource(saver.p, destination, folder, {}, stream);
    const HRESULT hr = saver->Save(objects, QESaveFormatEnum(format), options);
    EXPECT_EQ(S_OK, hr) << utf8Of(takeRaised().message);
    if (keep)
        *keep = saver;
    if (FAILED(hr))
        return {};
    return destination == Destination::File ? fileBytes(folder.file("session.sav"))
                                            : stream->bytes;
}

// A loader that loaded the bytes into the session (its load kept); the load's result in *hr.
inline CComPtr<IQESessionLoader> loadBytes(IQESession* session, const SavedBytes& bytes,
                                           uint32_t format, Destination destination,
                                           HRESULT* hr = nullptr) {
    CComPtr<IQESessionLoader> loader;
    EXPECT_EQ(S_OK, session->CreateSessionLoader(&loader));
    if (!loader)
        return loader;
    TempFolder folder;
    CComPtr<MemoryIStream> stream;
    setSource(loader.p, destination, folder, bytes, stream);
    const HRESULT result = loader->Load(QESaveFormatEnum(format));
    if (hr)
        *hr = result;
    else
        EXPECT_EQ(S_OK, result) << utf8Of(takeRaised().message);
    return loader;
}

// Whether the bytes hold the text, as UTF-8 or as UTF-16.
inline bool holdsText(const SavedBytes& bytes, const std::u16string& text) {
    const std::string narrow = utf8Of(text);
    SavedBytes wide;
    for (char16_t c : text) {
        wide.push_back(uint8_t(c & 0xFF));
        wide.push_back(uint8_t(c >> 8));
    }
    const auto contains = [&](const auto& needle) {
        return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) !=
               bytes.end();
    };
    return contains(narrow) || contains(wide);
}

// The loaded counterpart of a saved object, asked for I.
template <class I>
CComPtr<I> loadedCounterpart(IQESessionSaver* saver, IQESessionLoader* loader, IUnknown* saved) {
    LONG id = 0;
    EXPECT_EQ(S_OK, saver->GetSaveIDForObject(saved, &id));
    CComPtr<IUnknown> loaded;
    EXPECT_EQ(S_OK, loader->GetObjectForSaveID(id, &loaded));
    CComQIPtr<I> face(loaded);
    EXPECT_TRUE(face);
    return CComPtr<I>(face.p);
}

inline bool isOffline(IUnknown* object) {
    CComQIPtr<IQEPersist> persist(object);
    VARIANT_BOOL offline = VARIANT_FALSE;
    EXPECT_TRUE(persist && SUCCEEDED(persist->get_IsOffline(&offline)));
    return offline != VARIANT_FALSE;
}

} // namespace zxtest

#endif
