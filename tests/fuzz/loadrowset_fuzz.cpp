// Fuzz target: IQESession::LoadRowset over saved rowset data that is the input after its first
// byte, whose bit 0 picks the source: clear, a byte array of binary data with whatever layers it
// names; set, an IStream of XML. A rowset that loads is read to its end, every value of every
// row, then once more from its first row. Loading either succeeds or fails with an error, and
// every reference to the stream goes with the rowset.
#include "fuzzengine.h"
#include "fuzzsupport.h"

#include "iqerowset.h"
#include "iqerowsetcolumn.h"
#include "iqerowsetcolumns.h"
#include "memoryistream.h"
#include "qetypelibenums.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/safearray.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

IQESession2* session = nullptr;

// Every value of every row from the current one on; a failing move ends the walk.
void readRows(IQERowset* rowset) {
    CComPtr<IQERowsetColumns> columns;
    LONG count = 0;
    if (FAILED(rowset->get_Columns(&columns)) || !columns || FAILED(columns->get_Count(&count)))
        std::abort();
    for (;;) {
        VARIANT_BOOL eof = VARIANT_TRUE;
        if (FAILED(rowset->get_EOF(&eof)))
            std::abort();
        if (eof)
            return;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQERowsetColumn> column;
            if (FAILED(columns->get_Item(CComVariant(int32_t(i)), &column)) || !column)
                std::abort();
            CComVariant value;
            column->get_Value(&value);
        }
        if (FAILED(rowset->MoveNext()))
            return;
    }
}

} // namespace

// One session for every input; the saved-data key has its default.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zxfuzz::useOwnRegistry();
    session = zxfuzz::attachEngineSession();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const bool xml = (input.byte() & 1) != 0;
    const std::string_view bytes = input.rest();
    CComPtr<zxtest::MemoryIStream> stream;
    CComVariant source;
    if (xml) {
        stream.Attach(
            zxtest::MemoryIStream::create(std::vector<uint8_t>(bytes.begin(), bytes.end())));
        source = static_cast<IUnknown*>(stream.p);
    } else {
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
        if (!array)
            std::abort();
        if (!bytes.empty())
            std::memcpy(array->pvData, bytes.data(), bytes.size());
        source.vt = VT_ARRAY | VT_UI1;
        source.parray = array;
    }
    {
        CComPtr<IQERowset> rowset;
        const HRESULT hr = session->LoadRowset(
            source, xml ? QESaveFormat_Xml : QESaveFormat_Tslv, &rowset);
        if (SUCCEEDED(hr) != (rowset != nullptr) || hr == E_POINTER)
            std::abort();
        if (rowset) {
            readRows(rowset);
            if (SUCCEEDED(rowset->MoveFirst()))
                readRows(rowset);
            rowset->Close();
        }
    }
    source.Clear();
    if (stream && stream->refCount() != 1)
        std::abort();
    return 0;
}
