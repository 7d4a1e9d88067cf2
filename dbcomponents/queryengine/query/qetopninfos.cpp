#include "qetopninfos.h"

#include "qecollectioncreate.h"

namespace {

constexpr const char* kSourceFile = "QETopNInfos.cpp";

} // namespace

// The rowset names the table only: a TopN setting gives no cells.
const QESchemaTable<IQETopNInfo> kQETopNInfosTable = {kSourceFile, u"QETopNInfos", {},
                                                      nullptr,     nullptr,        true};

HRESULT CQETopNInfos::CreateInstance(CQETopNInfos** ppInfos, CQESession* session) noexcept {
    return CreateQECollection(ppInfos, session, kSourceFile,
                              [session](CQETopNInfos& made) { return made.init(session); });
}
