/*
 * Answers questions about the driver from one constant table, which infoAnswer() searches by id
 * from the top. The two masks in it must agree with what FromClauseWriter can write, because they
 * tell the engine which joins and links it may send.
 */
#include "infoanswers.h"

#include "zxdb_shared/zxdb_capabilities.h"
#include "zxdb_shared/zxdb_qeenums.h"

namespace zxsqlite {

namespace {

struct Answer {
    uint32_t id;
    uint32_t value;
};

// The prefix takes the high 16 bits and the suffix the low ones: '[' (0x5B) and ']' (0x5D) give
// 0x005B005D.
constexpr uint32_t quotes(char16_t prefix, char16_t suffix) {
    return uint32_t(prefix) << 16 | uint32_t(suffix);
}

// Each type here has a case in FromClauseWriter::node(). The table-relation join, which is written
// there as an inner join, is not offered.
constexpr uint32_t kJoinTypes =
    QEInnerJoin | QELeftOuterJoin | QERightOuterJoin | QEFullOuterJoin | QECrossJoin;
// Each link here has a case in linkOperator(); one offered without it would make the query fail
// with DbErr_LinkConditionNotWellFormed.
constexpr uint32_t kLinkTypes = QEAndLink | QEOrLink | QEEqualLink | QENotEqualLink |
                                QELessThanLink | QELessThanOrEqualLink | QEGreaterThanLink |
                                QEGreaterThanOrEqualLink | QEPlusLink | QEMinusLink |
                                QEMultiplyLink | QEDivideLink;

// An entry of 0 is an answer in its own right and differs from a missing entry, which leaves the
// engine to its default. An id should stand here once, as the first match wins.
constexpr Answer kAnswers[] = {
    {DbInfo_CanPushDownSorting, 1},
    {DbInfo_CanPushDownGrouping, 1},
    {DbInfo_CanPushDownSelection, 1},
    {DbInfo_CanPushDownSelectIsNull, 1},
    {DbInfo_CanPushDownOrSelections, 1},
    {DbInfo_CanPushDownAggregation, 1},
    {DbInfo_ExpressionsSupported, 1},
    {DbInfo_CanDoSelectDistinct, 1},
    {DbInfo_CanShowSqlQuery, 1},
    {DbInfo_CanConnectAsync, 0},
    {DbInfo_CanExecuteAsynchronously, 0},
    {DbInfo_CanOpenDataFiles, 1},
    {DbInfo_CanUseConnectionStrings, 1},
    {DbInfo_CanScrollRowsets, 1},
    {DbInfo_CanUseBookmarks, 1},
    {DbInfo_SupportedJoinTypes, kJoinTypes},
    {DbInfo_SupportedLinkTypes, kLinkTypes},
    {DbInfo_QuotePrefixSuffix, quotes(u'"', u'"')},
    {DbInfo_QuotePrefixSuffix2, quotes(u'[', u']')},
    {DbInfo_QuotePrefixSuffix3, quotes(u'`', u'`')},
    {DbInfo_DllResourceVersion, 0x00010000},
    {DbInfo_FetchValuesSequentially, 0},
    {DbInfo_CanAttachToRowsets, 0},
    {DbInfo_CapabilitiesBeforeLogon, 1},
    {DbInfo_CanExecuteCommand, 1},
    {DbInfo_ApplyInnerJoinsFirst, 0},
    {DbInfo_LinksAreReadOnly, 0},
    {DbInfo_TablesAreTableJoined, 0},
    {DbInfo_ExternalIndexesAreSupported, 0},
    {DbInfo_SortLinksByJoinType, 0},
    {DbInfo_SortLinksByLevel, 0},
    {DbInfo_AvoidCyclicSmartLinks, 0},
    {DbInfo_AvoidManyToOneSmartLinks, 0},
    {DbInfo_CanVerifyLightly, 0},
    {DbInfo_CanHandleParameterizedCommand, 1},
    {DbInfo_CanSupportExternalJoins, 1},
    {DbInfo_CanSupportCustomizedQueryBuilder, 0},
    {DbInfo_PushDownOnStoredProcedures, 0},
    {DbInfo_AddLinkPushDownToFilter, 1},
    {DbInfo_UseJoinedTableCache, 0},
    {DbInfo_BatchLookupSizeForCacheJoin, 0},
};

} // namespace

std::optional<uint32_t> infoAnswer(uint32_t infoId) {
    for (const Answer& answer : kAnswers) {
        if (answer.id == infoId)
            return answer.value;
    }
    return std::nullopt;
}

} // namespace zxsqlite
