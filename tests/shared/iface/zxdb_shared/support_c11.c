/* The driver-support helpers as a driver written in C uses them. */
#include "support_c11.h"

#include <stdlib.h>
#include <string.h>

/* Runs three scenarios against the driver-support library from C and hands back plain results for
   a caller to check. One builds a small join tree and walks it, one copies a logon record and
   searches the copy, and one converts a number to text and on to a decimal. Each scenario sets up
   and releases its own records, so they share no state and can run in any order. */
static DbLinkTreeNode* newNode(void) {
    return InitDbLinkTreeNode((DbLinkTreeNode*)malloc(sizeof(DbLinkTreeNode)));
}

ZxdbCWalkResult zxdbCWalkJoinTree(const DbTableInfo* a, const DbTableInfo* b,
                                  const DbTableInfo* c) {
    ZxdbCWalkResult result;
    memset(&result, 0, sizeof(result));
    DbLinkTreeNode root;
    InitDbLinkTreeNode(&root);
    DbLinkTreeNode* right = newNode();
    /* The casts drop const because the builders take mutable tables; the tables stay the caller's. */
    DbLinkTreeNode_addFromSideTable(&root, (DbTableInfo*)a, NULL);
    DbLinkTreeNode_addFromSideTable(right, (DbTableInfo*)b, NULL);
    DbLinkTreeNode_addToSideTable(right, (DbTableInfo*)c, NULL);
    /* From here the root owns the right node, and freeing the root is the only release at the end. */
    DbLinkTreeNode_setToSide(&root, right, NULL);

    DbTableInfo* table = NULL;
    DbResult r = DbLinkTreeNode_firstTable(&root, &table, NULL);
    /* The last table found is passed back as the position to continue from. The limit of 4 matches
       the result array and stops a walk that fails to end, which then shows as DbErr_NoError in
       tableWalkEnd. */
    for (; r == DbErr_NoError && result.nTables < 4;
         r = DbLinkTreeNode_nextTable(&root, &table, NULL))
        result.tables[result.nTables++] = table;
    result.tableWalkEnd = r;

    DbLinkTreeNode* join = NULL;
    r = DbLinkTreeNode_firstJoin(&root, &join, NULL);
    for (; r == DbErr_NoError && result.nJoins < 4; r = DbLinkTreeNode_nextJoin(&root, &join, NULL))
        ++result.nJoins;
    result.joinWalkEnd = r;
    FreeDbLinkTreeNode(&root);
    return result;
}

int zxdbCCopyLogonAndFindPassword(void) {
    static const DbChar secret[] = u"s3cret";
    DbLogonInfo logon;
    InitDbLogonInfo(&logon);
    DbProperty password;
    InitDbProperty(&password);
    password.propertyName = DuplicateWideString(u"Password");
    password.attributes = QEPropAttribute_Password;
    SetDbValueBuffer(password.value, QEStringValue, DuplicateWideString(secret), false);
    AddDbPropertyCopy(logon.logonProperties, &password);
    FreeDbProperty(&password);

    DbLogonInfo copy;
    CopyDbLogonInfo(&copy, &logon);
    /* The original is released before the search, so the copy must own all that is read from it. */
    FreeDbLogonInfo(&logon);
    const DbChar* const names[] = {u"password"};
    const DbProperty* found = FindDbProperties(copy.logonProperties, names, 1);
    int ok = 0;
    if (found != NULL && found->value->kind == DbValueKind_Scalar) {
        DbChar* text = DbValueToString(found->value);
        /* The size includes the terminator, so a longer text that merely starts with the secret
           fails too. */
        ok = text != NULL && memcmp(text, secret, sizeof(secret)) == 0;
        free(text);
    }
    FreeDbLogonInfo(&copy);
    return ok;
}

int zxdbCConvertNumberThroughText(void) {
    static const DbChar expected[] = u"1234.5";
    const double number = 1234.5;
    DbChar text[16];
    uint32_t size = 0;
    if (DbConvertValueSize(&number, QENumberValue, 0, QEStringValue, &size, true) !=
            DbErr_NoError ||
        size != sizeof(expected))
        return 0;
    if (DbConvertValue(&number, QENumberValue, 0, text, QEStringValue, sizeof(text)) !=
            DbErr_NoError ||
        memcmp(text, expected, sizeof(expected)) != 0)
        return 0;
    DECIMAL decimal;
    if (DbConvertValue(text, QEStringValue, 0, &decimal, QEDecimalValue, sizeof(decimal)) !=
        DbErr_NoError)
        return 0;
    /* 1234.5 is held as 12345 with scale 1, that is 12345 / 10, and wReserved must carry the
       VT_DECIMAL tag. */
    return decimal.wReserved == VT_DECIMAL && decimal.scale == 1 && decimal.Lo64 == 12345;
}
