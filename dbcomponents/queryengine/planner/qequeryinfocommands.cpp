// The command texts of a plan: each node's driver builds the text of its query from the node's
// query definition; in display form each text names its server and the conditions that join
// it to its parent node.
#include "qequeryinfo.h"

#include "dbdll.h"
#include "dberrorinfo.h"
#include "dbrecord.h"
#include "qeconnection.h"
#include "qeerrorraise.h"
#include "qequerynode.h"

#include "atl/combstr.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <new>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEQueryInfo";
constexpr char16_t kLineEnd[] = u"\r\n";

SWCharString textOf(const CComBSTR& text) {
    return SWCharString(text.m_str ? text.m_str : u"", text.Length());
}

// The text without the carriage returns and line feeds at either end.
SWCharString trimLineEnds(const SWCharString& text) {
    const std::u16string_view view = text.view();
    const size_t first = view.find_first_not_of(kLineEnd);
    if (first == std::u16string_view::npos)
        return {};
    const size_t last = view.find_last_not_of(kLineEnd);
    return SWCharString(view.substr(first, last - first + 1));
}

} // namespace

SWCharString CQEQueryInfo::formatExternalJoin(const CQEQueryNode& node, const SWCharString& text) {
    IQEConnection* connection = node.getConnection();
    if (!connection)
        return {};
    CComBSTR serverName;
    if (FAILED(connection->get_ServerName(&serverName)))
        serverName.Empty();
    SWCharString joinText;
    const std::vector<SWCharString>& conditions = node.getLinkConditions();
    for (size_t i = 0; i < conditions.size(); ++i) {
        joinText += i == 0 ? u" EXTERNAL JOIN " : u" AND ";
        joinText += conditions[i];
    }
    const SWCharString command = trimLineEnds(text);
    if (command.isEmpty())
        return command;
    SWCharString result;
    if (node.getParent() || !node.getChildren().empty()) {
        result += textOf(serverName);
        result += kLineEnd;
    }
    result += command;
    result += kLineEnd;
    if (!joinText.isEmpty()) {
        result += joinText;
        result += kLineEnd;
    }
    return result;
}

HRESULT CQEQueryInfo::buildNodeCommand(CQEQueryNode* node, bool displayFlag,
                                       bool withModifications, std::vector<SWCharString>& texts,
                                       CQESession* session, bool displayForm) {
    if (!node)
        return raise(E_POINTER);
    try {
        if (node->usingRowsetTable()) {
            // The rowset table's own command: the driver is not asked.
            CComBSTR rowsetText;
            node->getTables().front()->get_RowsetCommandText(&rowsetText);
            const SWCharString command = textOf(rowsetText);
            texts.push_back(displayForm && !command.isEmpty() ? formatExternalJoin(*node, command)
                                                              : command);
        } else {
            auto* connection = dynamic_cast<CQEConnection*>(node->getConnection());
            CQEQueryInfo* nodeQuery = node->getQueryInfo();
            DbDll* dll = connection ? connection->getDbDll() : nullptr;
            if (!nodeQuery || !dll)
                return raise(E_UNEXPECTED);
            QETableToDbTableMap tableMap;
            DbQueryDefinition* built = nullptr;
            HRESULT hr = nodeQuery->buildQueryDefinition(&built, tableMap, true);
            if (FAILED(hr))
                return hr;
            DbRecordPtr<DbQueryDefinition> definition(built);
            const DbQueryOptions& options = nodeQuery->getDbQueryOptions(withModifications);
            SWCharString command;
            DbErrorInfo* chain = nullptr;
            const DbResult result =
                dll->buildCommand(connection->getDllServerHandle(), definition.get(), &options,
                                  displayFlag, command, &chain);
            definition.reset();
            if (result == DbErr_NotImplemented) {
                // A driver that cannot build commands shows none for its node.
                ReleaseDbErrorInfo(chain);
                texts.emplace_back();
            } else if (result != DbErr_NoError) {
                return SetQEDbError(kSourceFile, 0, session ? session : qeSession, result, chain,
                                    true);
            } else {
                ReleaseDbErrorInfo(chain);
                texts.push_back(displayForm ? formatExternalJoin(*node, command) : command);
            }
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    for (const auto& child : node->getChildren()) {
        const HRESULT hr =
            buildNodeCommand(child.get(), displayFlag, false, texts, session, displayForm);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
