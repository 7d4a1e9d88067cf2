// CQEPersistedRowset: the rowset over saved rowset data (as Encapsulate writes it), from a file,
// a byte array or an IStream. It reads the column descriptions when it is created, builds its
// rowset table and one column per field from them, and then reads the saved rows one at a time,
// forward only, straight from the archive; only the current row's values are held. It needs no
// connection and no driver.
//
// After creation the rowset stands on the first saved row. It counts the rows it reads
// (position 1, 2, ...): MoveFirst on the first row does nothing; from any later row, from the
// end or after Invalidate it opens the data again (an IStream is first put back where it stood
// when the rowset was made) and reads from the first row.
#ifndef ZXQE_ROWSET_QEPERSISTEDROWSET_H
#define ZXQE_ROWSET_QEPERSISTEDROWSET_H

#include "qeschemarowsetbase.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/objidl.h"

#include <cstdint>
#include <memory>
#include <vector>

class QELoadHelper;
class QERecordArchiveBase;

class CQEPersistedRowset : public CQESchemaRowsetBase {
public:
    static constexpr const char* kSourceFile = "qepersistedrowset";

    // A new rowset over the saved data of the source (a BSTR file name, a VT_ARRAY of VT_UI1
    // holding the data, or an object answering IStream) in the format (QESaveFormatEnum flags),
    // standing on its first saved row, with one reference for the caller. A failure deletes
    // it and leaves *ppRowset null: data without the column descriptions, or whose first record
    // is not a rowset's, gives E_FAIL.
    static HRESULT CreateInstance(CQEPersistedRowset** ppRowset, CQESession* session,
                                  const VARIANT* source, uint32_t format) noexcept;

    // IQERowset
    HRESULT STDMETHODCALLTYPE get_State(QERowsetStateEnum* pState) override;
    HRESULT STDMETHODCALLTYPE BuildTableForRowset(IQETable** ppTable) override;

    // The rowset base's internal operations.
    HRESULT fetchColumnValue(CQERowsetColumn* column, VARIANT* value) override;
    HRESULT closeRowset() override;
    HRESULT readFirstRecord() override;
    HRESULT readNextRecord(bool moveForward) override;
    void prepareForDeletion() override;

protected:
    CQEPersistedRowset() noexcept;
    ~CQEPersistedRowset() override;

private:
    HRESULT init(CQESession* session, const VARIANT* dataSource, uint32_t dataFormat);
    // Opens the load chain on the source and reads the "Rowset" record's header.
    HRESULT openArchive();
    // The column descriptions, into the rowset table.
    HRESULT readColumnInfo();
    // One column per field of the table, each knowing its ordinal.
    HRESULT createColumns();
    // Reads the next saved row into rowValues; got is false at the end of the rows.
    HRESULT readRow(bool& got);
    void readRowValues(QERecordArchiveBase& archive);
    QERecordArchiveBase& archive() const;
    HRESULT raise(HRESULT hr, uint32_t messageId, int32_t line) const noexcept;

    CComVariant source;
    uint32_t format = 0;
    // The stream of an IStream source and where it stood when the rowset was made.
    CComPtr<IStream> sourceStream;
    ULARGE_INTEGER streamStart{};
    std::unique_ptr<QELoadHelper> loadHelper;
    // The archive stands before the "RowsetData" record: nothing has been read of the rows.
    bool beforeRows = false;
    std::vector<CComVariant> rowValues;
};

#endif
