// Saving 1,000,000 rows (or ZXBENCH_ROWS) of five columns (integer, double, text, date,
// integer), written as rowset data records by a content writer from values made in memory:
// - Chain: the whole save chain to memory, binary archive with compression, encryption and
//   Base64;
// - Zlib: zlib at level 3 alone over the bytes of the archive (those of a save without layers of
//   the same content), from memory into memory;
// - and each layer on its own: the archive written to memory, its compression, the encryption
//   of the compressed bytes, their Base64 text;
// - Encapsulate: the same rows held by an in-memory rowset, saved by IQERowset::Encapsulate
//   through the whole chain to memory (the rowset's moves and column values included).
// Throughputs are in archive bytes per second; at the end the run prints the chain's and
// Encapsulate's throughput over zlib's, the medians of several turns.
#include "benchrows.h"
#include "enginemodule.h"
#include "qebase64.h"
#include "qecompressstream.h"
#include "qecryptstream.h"
#include "qememorydatastream.h"
#include "qepersisttag.h"
#include "qerecordarchivebase.h"
#include "qerowsetcolumn.h"
#include "qerowsetdataformat.h"
#include "qesavehelper.h"
#include "qeschemarowsetbase.h"
#include "qesession.h"
#include "qetypelibenums.h"

#include "atl/comobject.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "win/safearray.h"
#include "zxdb_shared/zxdb_datehelpers.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

int64_t rowCount() { return BenchRowCount(); }

// A column's index ties everything together: the names, the types, the slots of a Row and the
// order in which writeContent emits values. A new column needs a higher kColumns, an entry in both
// arrays and a value in Rows(); a forgotten array entry still compiles, as a null name or a zero
// type.
constexpr int kColumns = 5;
constexpr const char16_t* kColumnNames[kColumns] = {u"id", u"amount", u"name", u"day",
                                                    u"quantity"};
constexpr QEValueTypeEnum kColumnTypes[kColumns] = {QEInt32sValue, QENumberValue, QEStringValue,
                                                    QEDateValue, QEInt32sValue};

// The values of the rows, made once: for each row its five column values.
struct Rows {
    using Row = std::array<VARIANT, kColumns>;
    std::vector<Row> values;

    // The values come from a linear congruential sequence with a fixed seed, so every run saves
    // the same content. The first step wraps to x = 3554416254, which makes row 1: id 1, amount
    // 44162.54, "Customer M 16254", 1 January 2015, quantity 52.
    Rows() {
        const auto n = size_t(rowCount());
        values.resize(n);
        DbDateTime first{};
        SetDbDateYMD(&first, 2015, 1, 1);
        // An OLE date counts days as a double, so adding a whole number moves the date by that
        // many days. The days start over after 3650 rows.
        const DATE base = DbDateTimeToOleDate(&first);
        uint32_t x = 12345;
        for (size_t i = 0; i < n; ++i) {
            x = x * 1103515245u + 12345u;
            Row& row = values[i];
            for (VARIANT& v : row)
                VariantInit(&v);
            V_VT(&row[0]) = VT_I4;
            V_I4(&row[0]) = int32_t(i + 1);
            V_VT(&row[1]) = VT_R8;
            V_R8(&row[1]) = double(x % 10000000) / 100.0;
            const std::string number = std::to_string(x % 100000);
            const std::u16string name = u"Customer " + std::u16string(1, char16_t(u'A' + x % 26)) +
                                        u" " + std::u16string(number.begin(), number.end());
            V_VT(&row[2]) = VT_BSTR;
            // The variant owns this string from here on; the destructor's VariantClear frees it.
            V_BSTR(&row[2]) = SysAllocStringLen(name.data(), UINT(name.size()));
            V_VT(&row[3]) = VT_DATE;
            V_DATE(&row[3]) = base + double(i % 3650);
            V_VT(&row[4]) = VT_I4;
            V_I4(&row[4]) = int32_t(x % 97);
        }
    }
    ~Rows() {
        for (Row& row : values)
            for (VARIANT& v : row)
                VariantClear(&v);
    }
};

// Built on the first call and handed out by reference, because the struct owns the strings in its
// variants and frees them once at program exit.
Rows& rows() {
    static Rows made;
    return made;
}

namespace Format = QERowsetDataFormat;

// The rowset data records of the rows: the schema, each row's column values, the end record.
class RowsSave final : public QESaveHelper {
public:
    explicit RowsSave(CQESession* session) : QESaveHelper(session) {}

    // Records nest, and each begin needs its matching end: the rowset holds the column
    // descriptions and then the data, and the data holds one record per row followed by the end
    // record.
    void writeContent(QERecordArchiveBase& a) override {
        const Rows& r = rows();
        a.beginRecord(Format::kRowset, Format::kRecordId, Format::kVersion);
        a.beginRecord(Format::kRowsetInfo, Format::kRecordId, Format::kVersion);
        a.writeString(Format::kName, NQLib500::SWCharString(u"facts"));
        // The number of items is given before the items, so the loop below must write exactly
        // kColumns records.
        a.beginCollection(Format::kRowsetColumns, kColumns, Format::kVersion);
        for (int c = 0; c < kColumns; ++c) {
            a.beginRecord(Format::kRowsetColumn, Format::kRecordId, Format::kVersion);
            a.writeString(Format::kName, NQLib500::SWCharString(kColumnNames[c]));
            a.writeString(Format::kDescription, NQLib500::SWCharString());
            a.writeEnum(Format::kDataType, kColumnTypes[c], nullptr);
            // Index 2 is the name column. Its longest value has 16 characters ("Customer ", a
            // letter, a space and up to five digits), well within 40.
            a.writeInt32(Format::kFieldSize, c == 2 ? 40 : 8);
            a.writeInt32(Format::kAttributes, 0);
            a.writeInt32(Format::kPrecision, 0);
            a.endRecord();
        }
        a.endCollection();
        a.endRecord();
        a.beginRecord(Format::kRowsetData, Format::kRecordId, Format::kVersion);
        for (const Rows::Row& row : r.values) {
            a.beginRecord(Format::kRow, Format::kRecordId, Format::kVersion);
            a.beginCollection(Format::kColumnValues, kColumns, Format::kVersion);
            for (const VARIANT& value : row)
                a.writeVariant(Format::kColumnValue, value, nullptr);
            a.endCollection();
            a.endRecord();
        }
        // The end record sits inside the data record, after the last row. The three endRecord
        // calls below close it, then the data, then the whole rowset.
        a.beginRecord(Format::kRowsetDataEnd, Format::kRecordId, Format::kVersion);
        a.writeBool(Format::kEof, true);
        a.endRecord();
        a.endRecord();
        a.endRecord();
    }
};

// An in-memory rowset over the rows: one column per value, read forward.
class RowsRowset : public CQESchemaRowsetBase {
public:
    // With one reference for the caller; null on failure.
    static CComPtr<IQERowset> create(CQESession* session) {
        CComObject<RowsRowset>* made = nullptr;
        if (FAILED(CComObject<RowsRowset>::CreateInstance(&made)) || !made)
            return nullptr;
        // CreateInstance hands back an object without a reference, so the smart pointer takes the
        // first one before anything else is called. A failed step below then releases the object
        // simply by returning.
        CComPtr<IQERowset> rowset(made->rowsetFace());
        const std::vector<NQLib500::SWCharString> names(std::begin(kColumnNames),
                                                        std::end(kColumnNames));
        const std::vector<QEValueTypeEnum> types(std::begin(kColumnTypes), std::end(kColumnTypes));
        made->bind(session, nullptr);
        // The calls run left to right and stop at the first failure: the schema table is built,
        // columns are added, and only then are they mapped to the schema by name.
        if (FAILED(made->buildSchemaTable(u"facts", names, types)) ||
            FAILED(made->addColumns()) || FAILED(made->mapColumnsToSchema(names)))
            return nullptr;
        return rowset;
    }

    HRESULT STDMETHODCALLTYPE get_State(QERowsetStateEnum* pState) override {
        *pState = QERowsetOpen;
        return S_OK;
    }
    // Both the row position and the binding handle count from 1, the arrays from 0: position 3
    // with handle 2 reads values[2][1], the amount of the third row. VariantCopy duplicates a
    // string, so the caller can clear its value without touching the shared rows. The position
    // must be on a row.
    HRESULT fetchColumnValue(CQERowsetColumn* column, VARIANT* value) override {
        return VariantCopy(value, &rows().values[size_t(position - 1)][column->getBindingHandle() - 1]);
    }
    HRESULT closeRowset() override { return S_OK; }
    // An empty rowset is not an error: the result is still S_OK, and lookupFoundNoRows with the
    // invalid position tells that there is no row.
    HRESULT readFirstRecord() override {
        invalidateRecord();
        lookupFoundNoRows = rows().values.empty();
        position = lookupFoundNoRows ? ROW_POS_INVALID : 1;
        return S_OK;
    }
    HRESULT readNextRecord(bool) override {
        invalidateRecord();
        // With three rows the position goes 1, 2, 3 and then past the end; the step off the last
        // row also returns S_OK.
        position = size_t(position) < rows().values.size() ? position + 1 : ROW_POS_PAST_END;
        return S_OK;
    }
    // The call in the middle names CQERowsetBase, not the direct base class, so an override in
    // CQESchemaRowsetBase would not run. The table is detached before it, and the connection and
    // columns are released after it.
    void prepareForDeletion() override {
        detachRowsetTable();
        CQERowsetBase::prepareForDeletion();
        releaseConnectionAndColumns();
    }
};

CComPtr<IQESession2> g_session;

// The downcast holds because main fills g_session through CQESession::CreateInstance.
CQESession* session() { return static_cast<CQESession*>(g_session.p); }

struct Saved {
    CComVariant bytes;
    // The array has one dimension of bytes, so its element count is the size; without an array the
    // size is 0. data() makes no such check and needs a save that produced an array.
    size_t size() const { return bytes.parray ? bytes.parray->rgsabound[0].cElements : 0; }
    const BYTE* data() const { return static_cast<const BYTE*>(bytes.parray->pvData); }
};

// The format picks the layers: QESaveFormat_Tslv alone gives the bare archive, and the
// compression, encryption and Base64 flags are or-ed onto it.
Saved saveRows(uint32_t format) {
    Saved saved;
    RowsSave(session()).save(format, {}, nullptr, &saved.bytes);
    return saved;
}

// The archive's bytes, and those of each layer's input, made once.
const Saved& archiveBytes() {
    static const Saved made = saveRows(QESaveFormat_Tslv);
    return made;
}

const std::vector<BYTE>& compressedBytes() {
    static const std::vector<BYTE> made = [] {
        // The stream takes a non-const pointer, hence the cast; here it is only the source of the
        // compression. The result is copied into a vector because the output stream ends with the
        // lambda.
        QEMemoryDataStream source(const_cast<BYTE*>(archiveBytes().data()), archiveBytes().size(),
                                  0);
        QEMemoryDataStream out(65536);
        CompressStream(source, out, true, nullptr);
        return std::vector<BYTE>(out.getData(), out.getData() + out.length());
    }();
    return made;
}

// Every benchmark is credited with the bare archive's size, even those that work on compressed
// bytes, so their throughputs can be compared directly. If the archive has 60 MB, an iteration of
// 0.5 s counts as 120 MB/s whatever the layer read or wrote.
void countBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(archiveBytes().size()));
}

void Chain(benchmark::State& state) {
    for (auto _ : state) {
        // The result is made and freed within the iteration, so its memory handling is part of the
        // measured time.
        const Saved saved =
            saveRows(QESaveFormat_Tslv | QESaveFormat_CompressData | QESaveFormat_EncryptData |
                     QESaveFormat_Base64Encode);
        benchmark::DoNotOptimize(saved.size());
    }
    countBytes(state);
}

void Encapsulate(benchmark::State& state) {
    CComPtr<IQERowset> rowset = RowsRowset::create(session());
    if (!rowset) {
        state.SkipWithError("no rowset");
        return;
    }
    for (auto _ : state) {
        CComVariant saved;
        // One rowset serves all iterations, so each must go back to the first row; otherwise it
        // would start where the previous save stopped reading.
        if (FAILED(rowset->MoveFirst()) ||
            FAILED(rowset->Encapsulate(CComVariant(),
                                       QESaveFormatEnum(QESaveFormat_Tslv |
                                                        QESaveFormat_CompressData |
                                                        QESaveFormat_EncryptData |
                                                        QESaveFormat_Base64Encode),
                                       0, QEEncapsulateRowsetOptionEnum(0), &saved)))
            state.SkipWithError("Encapsulate failed");
        benchmark::DoNotOptimize(saved.vt);
    }
    countBytes(state);
}

void Zlib(benchmark::State& state) {
    const Saved& archive = archiveBytes();
    // compressBound gives the worst-case size, so compress2 cannot run out of room. The buffer is
    // allocated once, outside the timed loop.
    std::vector<Bytef> out(compressBound(uLong(archive.size())));
    for (auto _ : state) {
        // compress2 reads the buffer's capacity from length and overwrites it with the compressed
        // size, so it is set anew for each iteration.
        uLongf length = uLongf(out.size());
        if (compress2(out.data(), &length, archive.data(), uLong(archive.size()), 3) != Z_OK)
            state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(length);
    }
    countBytes(state);
}

void LayerArchive(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(saveRows(QESaveFormat_Tslv).size());
    countBytes(state);
}

void LayerCompress(benchmark::State& state) {
    const Saved& archive = archiveBytes();
    for (auto _ : state) {
        // Both streams are new in each iteration, so that reading starts at the first byte and the
        // output starts empty.
        QEMemoryDataStream source(const_cast<BYTE*>(archive.data()), archive.size(), 0);
        QEMemoryDataStream out(65536);
        if (FAILED(CompressStream(source, out, true, nullptr)))
            state.SkipWithError("compression failed");
        benchmark::DoNotOptimize(out.length());
    }
    countBytes(state);
}

void LayerEncrypt(benchmark::State& state) {
    // EncryptStream gets a single stream laid over this memory, so it works on a copy; the cached
    // compressedBytes(), which LayerBase64 reads too, stays as it was.
    std::vector<BYTE> bytes = compressedBytes();
    BYTE iv[kInitVectorLength] = {};
    for (auto _ : state) {
        QEMemoryDataStream stream(bytes.data(), bytes.size(), 0);
        EncryptStream(iv, stream, nullptr);
        benchmark::DoNotOptimize(bytes.data());
    }
    countBytes(state);
}

void LayerBase64(benchmark::State& state) {
    // Base64 turns three bytes into four characters whatever their values, so compressed bytes
    // that were not encrypted do as input.
    std::vector<BYTE> bytes = compressedBytes();
    for (auto _ : state) {
        QEMemoryDataStream source(bytes.data(), bytes.size(), 0);
        QEMemoryDataStream out(65536);
        Base64EncodeStream(source, out);
        benchmark::DoNotOptimize(out.length());
    }
    countBytes(state);
}

// The chain and zlib take turns, one save at a time, so that a busy moment of the machine
// weighs on both alike.
constexpr int kTurns = 9;

// These register before main starts, so they come ahead of the turns. Real time is used because
// the default CPU time covers the main thread only and would miss work done on others.
BENCHMARK(LayerArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LayerCompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LayerEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LayerBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, keeping the time of every run of each benchmark, in order.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.iterations > 0)
                seconds[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                              double(run.iterations));
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> seconds;
};

// Takes a copy, since sorting the caller's vector would lose the order of the turns that pairs the
// times. {3, 1, 2} gives 2 and {4, 1, 3, 2} gives 2.5. The vector must not be empty; main checks
// that first.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    zxtest::EngineModule engine;
    if (!engine.attached() || FAILED(CQESession::CreateInstance(&g_session)))
        return 1;
    // Initialize removes the library's own options from argv; whatever remains is unknown and ends
    // the run.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Registering the three afresh for each turn makes them run as Chain, Zlib, Encapsulate, Chain
    // and so on, one save each. Zlib thus stands next to both benchmarks that are measured against
    // it.
    for (int turn = 0; turn < kTurns; ++turn) {
        benchmark::RegisterBenchmark("Chain", Chain)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark("Zlib", Zlib)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark("Encapsulate", Encapsulate)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    // The rows, the archive and the compressed bytes are all made here, before any benchmark runs,
    // so that no timing includes making them.
    rows();
    std::printf("archive: %zu bytes for %lld rows; compressed %zu bytes\n", archiveBytes().size(),
                static_cast<long long>(rowCount()), compressedBytes().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::vector<double>& chain = reporter.seconds["Chain"];
    const std::vector<double>& zlib = reporter.seconds["Zlib"];
    // A command-line filter can leave a benchmark out; its vector is then empty and no ratio is
    // printed. Equal sizes let index i mean the same turn in both vectors.
    if (!chain.empty() && chain.size() == zlib.size()) {
        // Each turn's ratio against the zlib run right after it; their median, and the ratio of
        // the best runs.
        std::vector<double> ratios;
        // Both handle the same number of bytes, so zlib's time over the chain's is the chain's
        // throughput over zlib's: 0.8 s against 1.0 s gives 0.8.
        for (size_t i = 0; i < chain.size(); ++i)
            ratios.push_back(zlib[i] / chain[i]);
        const double bytes = double(archiveBytes().size());
        const double bestChain = *std::min_element(chain.begin(), chain.end());
        const double bestZlib = *std::min_element(zlib.begin(), zlib.end());
        std::printf("chain %.1f MB/s, zlib level 3 %.1f MB/s (medians of %zu turns)\n",
                    bytes / median(chain) / 1e6, bytes / median(zlib) / 1e6, chain.size());
        // The median of the ratios can differ from the quotient of the two medians printed above,
        // and the best runs may come from different turns.
        std::printf("ratio chain/zlib: %.3f (median of the turns), %.3f (best runs); target "
                    "0.8\n",
                    median(ratios), bestZlib / bestChain);
    }
    const std::vector<double>& encapsulate = reporter.seconds["Encapsulate"];
    if (!encapsulate.empty() && encapsulate.size() == zlib.size()) {
        std::vector<double> ratios;
        for (size_t i = 0; i < encapsulate.size(); ++i)
            ratios.push_back(zlib[i] / encapsulate[i]);
        std::printf("ratio Encapsulate/zlib: %.3f (median of the turns)\n", median(ratios));
    }
    benchmark::Shutdown();
    // The session is released while the engine module, a local of main, still exists; left to the
    // global's destructor, it would go after the module.
    g_session = nullptr;
    return 0;
}
