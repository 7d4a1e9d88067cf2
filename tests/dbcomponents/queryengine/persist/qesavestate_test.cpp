// The save and load states: save ids in registration order (prerequisites first, followers
// after, one id per object), strangers, the cookie that names a live save, the sets the session
// record writes, the tables of each connection, and the references both states hold.
#include "persistnode.h"
#include "persisttesting.h"
#include "qeloadstate.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"
#include "qesavestate.h"
#include "qetslvrecordarchive.h"
#include "sessiontesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>

namespace {

using zxtest::PersistNode;
using zxtest::SaveArchive;

class QESaveStateTest : public zxtest::PersistTest {
protected:
    // Hands the state over as its cookie, as a save does, so the object has to find the state
    // again from that number. The state must therefore still be alive when this is called.
    static HRESULT prepare(PersistNode* n, QESaveState& state) {
        return n->persist()->PrepareToSave(state.getCookie());
    }
};

TEST_F(QESaveStateTest, OneIdPerObjectHoweverOftenItIsReached) {
    auto state = newState();
    PersistNode* shared = node();
    PersistNode* first = node();
    PersistNode* second = node();
    // Both referrers name the same prerequisite. Preparing first gives shared id 1 and first id 2;
    // preparing second then finds shared in place and takes 3.
    first->before = {shared->persist()};
    second->before = {shared->persist()};

    ASSERT_EQ(S_OK, prepare(first, *state));
    ASSERT_EQ(S_OK, prepare(second, *state));
    // Prepared once: the second referrer found it registered.
    EXPECT_EQ(1, shared->prepared);
    // Reaching an object again is a success, not an error: neither the repeated preparation nor
    // the direct registration may move an id already given out.
    ASSERT_EQ(S_OK, prepare(shared, *state));
    ASSERT_EQ(S_OK, state->registerObject(first->persist()));

    EXPECT_EQ(1u, state->getSaveId(shared->persist()));
    EXPECT_EQ(2u, state->getSaveId(first->persist()));
    EXPECT_EQ(3u, state->getSaveId(second->persist()));
    // Through another interface of the object, the same id.
    EXPECT_EQ(3u, state->GetIdForObject(second->base()));
    EXPECT_TRUE(state->isRegistered(second->base()));
    // The state holds one reference per object.
    EXPECT_EQ(2u, shared->refCount());
    // Destroying the state gives back its reference. The count falls from 2 to the 1 held outside
    // the state, which is what keeps the pointer good for the next check.
    state.reset();
    EXPECT_EQ(1u, shared->refCount());
}

TEST_F(QESaveStateTest, PrerequisitesGetSmallerIdsAndFollowersLargerOnes) {
    auto state = newState();
    PersistNode* object = node();
    PersistNode* p1 = node();
    PersistNode* p2 = node();
    PersistNode* f1 = node();
    PersistNode* f2 = node();
    PersistNode* p1Prerequisite = node();
    // Ids follow a depth-first walk: object leads to p1, p1 leads to p1Prerequisite, which has
    // nothing before it and takes 1. On the way back p1 takes 2, p2 takes 3 and object 4. The
    // followers come last, in list order, with 5 and 6.
    object->before = {p1->persist(), p2->persist()};
    object->after = {f1->persist(), f2->persist()};
    p1->before = {p1Prerequisite->persist()};

    ASSERT_EQ(S_OK, prepare(object, *state));
    EXPECT_EQ(1u, state->getSaveId(p1Prerequisite->persist()));
    EXPECT_EQ(2u, state->getSaveId(p1->persist()));
    EXPECT_EQ(3u, state->getSaveId(p2->persist()));
    EXPECT_EQ(4u, state->getSaveId(object->persist()));
    EXPECT_EQ(5u, state->getSaveId(f1->persist()));
    EXPECT_EQ(6u, state->getSaveId(f2->persist()));

    // registerForSaveAfter: the prerequisite first, unless it has its id already.
    PersistNode* later = node();
    PersistNode* laterPrerequisite = node();
    // The object to be saved later is the first argument and its prerequisite the second, the
    // reverse of the order in which they get their ids.
    ASSERT_EQ(S_OK, registerForSaveAfter(*state, later->persist(), laterPrerequisite->persist()));
    EXPECT_EQ(7u, state->getSaveId(laterPrerequisite->persist()));
    EXPECT_EQ(8u, state->getSaveId(later->persist()));
    PersistNode* another = node();
    // The prerequisite already holds id 4, so the call uses up one number, not two, and another
    // gets 9.
    ASSERT_EQ(S_OK, registerForSaveAfter(*state, another->persist(), object->persist()));
    EXPECT_EQ(9u, state->getSaveId(another->persist()));
    EXPECT_EQ(E_POINTER, registerForSaveAfter(*state, node()->persist(), nullptr));
}

TEST_F(QESaveStateTest, AFollowerThatNeedsTheObjectFirstLeavesItOneId) {
    // The object's prerequisite lists the object among its followers: the object is registered
    // inside its own registration, and keeps that id.
    auto state = newState();
    PersistNode* object = node();
    PersistNode* prerequisite = node();
    // The two lists point at each other, yet this is not the cycle that is refused when both
    // entries are prerequisites: prerequisite can take id 1 before its follower is looked at. The
    // follower step then gives object id 2, and the outer registration has to notice this when
    // control returns to it.
    object->before = {prerequisite->persist()};
    prerequisite->after = {object->persist()};

    ASSERT_EQ(S_OK, prepare(object, *state));
    EXPECT_EQ(1u, state->getSaveId(prerequisite->persist()));
    EXPECT_EQ(2u, state->getSaveId(object->persist()));
    // One reference is held outside the state and one by it. A count of 3 would mean that the
    // inner and the outer registration had both kept one.
    EXPECT_EQ(2u, object->refCount());
    PersistNode* next = node();
    // The next object shows that the double visit used up no number: it gets 3, right after
    // object's 2.
    ASSERT_EQ(S_OK, state->registerObject(next->persist()));
    EXPECT_EQ(3u, state->getSaveId(next->persist()));
}

TEST_F(QESaveStateTest, StrangersHaveNoIdAndUnknownIdsNoObject) {
    auto state = newState();
    PersistNode* stranger = node();
    CComPtr<IQEBase> notPersistable(new zxtest::PlainObject);
    // Zero is the answer for "no id", whether the object is persistable but unregistered, not
    // persistable at all, or null. That is why real ids begin at 1.
    EXPECT_EQ(0u, state->GetIdForObject(stranger->base()));
    EXPECT_EQ(0u, state->GetIdForObject(notPersistable));
    EXPECT_EQ(0u, state->GetIdForObject(nullptr));
    EXPECT_FALSE(state->isRegistered(stranger->base()));
    EXPECT_FALSE(state->isRegistered(notPersistable));
    EXPECT_FALSE(state->isRegistered(nullptr));
    EXPECT_EQ(0u, state->getSaveId(nullptr));

    QELoadState loadState(owner());
    // Here the caller supplies the id, while the save state hands ids out itself. With 4 as the
    // one id in use, both 5 and 0 must find nothing.
    ASSERT_EQ(S_OK, loadState.registerObject(stranger->persist(), 4));
    EXPECT_EQ(nullptr, loadState.GetObjectForId(5));
    EXPECT_EQ(nullptr, loadState.GetObjectForId(0));
    EXPECT_EQ(static_cast<IUnknown*>(stranger->persist()), loadState.GetObjectForId(4));
}

TEST_F(QESaveStateTest, NullsAndFailuresInRegistrationLists) {
    auto state = newState();
    EXPECT_EQ(E_POINTER, state->registerObject(nullptr));

    // A null element: E_POINTER, and what was registered before it stays registered.
    PersistNode* object = node();
    PersistNode* p = node();
    PersistNode* q = node();
    // The list is walked in order and is not checked for nulls beforehand: p gets id 1, the null
    // stops the walk, and q and object stay at 0.
    IQEPersist* withNull[] = {p->persist(), nullptr, q->persist()};
    EXPECT_EQ(E_POINTER, state->registerObject(object->persist(), withNull));
    EXPECT_EQ(1u, state->getSaveId(p->persist()));
    EXPECT_EQ(0u, state->getSaveId(q->persist()));
    EXPECT_EQ(0u, state->getSaveId(object->persist()));
    // Followers are handled after the object itself, so the object already has id 2 when the null
    // is met. A failed return does not mean that nothing was registered.
    IQEPersist* nullFollower[] = {nullptr};
    EXPECT_EQ(E_POINTER, state->registerObject(object->persist(), {}, nullFollower));
    EXPECT_EQ(2u, state->getSaveId(object->persist()));

    // A prerequisite's failure is returned at once: the next one is not prepared.
    PersistNode* failing = node();
    failing->prepareFailure = ZX_HR(0x80049999u);
    PersistNode* untouched = node();
    PersistNode* third = node();
    // The failing node's own code must reach the caller unchanged. The object that needed it gets
    // no id, since one of its prerequisites is not in place.
    IQEPersist* withFailure[] = {failing->persist(), untouched->persist()};
    EXPECT_EQ(ZX_HR(0x80049999u), state->registerObject(third->persist(), withFailure));
    EXPECT_EQ(0, untouched->prepared);
    EXPECT_EQ(0u, state->getSaveId(third->persist()));
}

TEST_F(QESaveStateTest, TheCookieNamesALiveSaveState) {
    SaveArchive archive;
    auto state = newState(&archive.archive);
    auto other = newState();
    PersistNode* object = node();
    EXPECT_NE(0u, state->getCookie());
    EXPECT_NE(state->getCookie(), other->getCookie());
    EXPECT_EQ(state.get(), QESaveState::fromCookie(state->getCookie()));

    auto finished = newState();
    // The key has to be read while the state is alive; afterwards it stands for a save that has
    // ended.
    const UINT finishedKey = finished->getCookie();
    finished.reset();
    // Starts past a live key and steps on while a state answers, so the row for an unknown key
    // cannot hit a live save by chance.
    UINT unknownKey = state->getCookie() + 1000;
    while (QESaveState::fromCookie(unknownKey))
        ++unknownKey;

    struct Case {
        const char* what;
        UINT cookie;
        HRESULT prepared;
        HRESULT saved;
    };
    // A zero cookie and a nonzero one without a live state fail with different codes, E_UNEXPECTED
    // and E_INVALIDARG. The state without an archive splits the two calls: preparing needs no
    // archive and succeeds, saving needs one and fails.
    const Case cases[] = {
        {"no save", 0, E_UNEXPECTED, E_UNEXPECTED},
        {"unknown key", unknownKey, E_INVALIDARG, E_INVALIDARG},
        {"finished save", finishedKey, E_INVALIDARG, E_INVALIDARG},
        {"save without an archive", other->getCookie(), S_OK, E_UNEXPECTED},
        {"live save", state->getCookie(), S_OK, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One object serves all the rows, so its counters are compared with their values before
        // the row. For the save without an archive, prepared goes up by 1 and saved stays put; a
        // refused cookie moves neither.
        const int prepared = object->prepared;
        const int saved = object->saved;
        EXPECT_EQ(c.prepared, object->persist()->PrepareToSave(c.cookie));
        EXPECT_EQ(c.saved, object->persist()->SaveObject(c.cookie));
        EXPECT_EQ(prepared + (c.prepared == S_OK ? 1 : 0), object->prepared);
        EXPECT_EQ(saved + (c.saved == S_OK ? 1 : 0), object->saved);
    }
    // The lookup itself gives null for zero and for a finished key alike, so a null result alone
    // does not tell the two cases apart.
    EXPECT_EQ(nullptr, QESaveState::fromCookie(0));
    EXPECT_EQ(nullptr, QESaveState::fromCookie(finishedKey));
}

TEST_F(QESaveStateTest, CyclesAndOverlongChainsOfPrerequisitesFail) {
    auto state = newState();
    PersistNode* a = node();
    PersistNode* b = node();
    // Neither object can go first, as each waits for the other. The walk must end with an error
    // instead of recursing without end, and a is left without an id.
    a->before = {b->persist()};
    b->before = {a->persist()};
    EXPECT_EQ(E_UNEXPECTED, prepare(a, *state));
    EXPECT_EQ(0u, state->getSaveId(a->persist()));

    // A chain within the bound is registered from its far end.
    const auto chain = [this](size_t length) {
        // Builds a chain in which link i needs link i - 1 and link 0 needs nothing. With length 3,
        // preparing the last link walks 2, 1, 0 and gives them the ids 3, 2, 1.
        std::vector<PersistNode*> links;
        for (size_t i = 0; i < length; ++i) {
            links.push_back(node());
            if (i > 0)
                links[i]->before = {links[i - 1]->persist()};
        }
        return links;
    };
    auto fresh = newState();
    // The bound counts the objects in the chain, both ends included: exactly kMaxPrepareDepth
    // links pass, with id 1 at the far end and the chain's length as the id of the last. One link
    // more is refused below.
    const auto admitted = chain(QESaveState::kMaxPrepareDepth);
    ASSERT_EQ(S_OK, prepare(admitted.back(), *fresh));
    EXPECT_EQ(1u, fresh->getSaveId(admitted.front()->persist()));
    EXPECT_EQ(uint32_t(admitted.size()), fresh->getSaveId(admitted.back()->persist()));
    auto third = newState();
    const auto refused = chain(QESaveState::kMaxPrepareDepth + 1);
    EXPECT_EQ(E_UNEXPECTED, prepare(refused.back(), *third));
}

TEST_F(QESaveStateTest, WhatAPassThrowsStaysInside) {
    SaveArchive archive;
    auto state = newState(&archive.archive);
    struct Case {
        const char* what;
        std::function<void()> thrower;
        HRESULT expected;
        std::u16string message;
    };
    // Exceptions become return codes: a QEException keeps its own code, bad_alloc becomes
    // E_OUTOFMEMORY, and a thrown int, which no handler for a standard exception type would catch,
    // becomes E_UNEXPECTED.
    const Case cases[] = {
        {"QEException with a message",
         [] { throw QEException(kQENotPersistable, kQENotPersistableMessage); }, kQENotPersistable,
         u"The specified object cannot be persisted."},
        {"QEException without one", [] { throw QEException(E_ACCESSDENIED); }, E_ACCESSDENIED, u""},
        {"allocation failure", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, u""},
        {"anything else", [] { throw 42; }, E_UNEXPECTED, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PersistNode* object = node();
        // Throws from within PrepareToSave. If the exception got out, the comparison of the
        // returned code would never be reached.
        object->onPrepare = c.thrower;
        EXPECT_EQ(c.expected, prepare(object, *state));
        // Error information is expected just where the exception carried a message, so the first
        // row raises it and the other three must leave none behind.
        const zxtest::Raised raised = zxtest::takeRaised();
        EXPECT_EQ(!c.message.empty(), raised.present);
        EXPECT_EQ(c.message, raised.message);
    }
}

TEST_F(QESaveStateTest, TheSessionsSetsComeOutInSaveIdOrder) {
    using Add = HRESULT (QESaveState::*)(IQEPersist*) noexcept;
    using Get = std::vector<IQEPersist*> (QESaveState::*)() const;
    struct Set {
        const char* what;
        Add add;
        Get get;
    };
    const Set sets[] = {
        {"summary fields", &QESaveState::addSummaryFieldToSave,
         &QESaveState::getSummaryFieldsToSave},
        {"links", &QESaveState::addLinkToSave, &QESaveState::getLinksToSave},
        {"query infos", &QESaveState::addQueryInfoToSave, &QESaveState::getQueryInfosToSave},
    };
    for (const Set& set : sets) {
        SCOPED_TRACE(set.what);
        auto state = newState();
        std::vector<PersistNode*> members;
        for (int i = 0; i < 40; ++i)
            members.push_back(node());
        // Added before they are registered (as a summary field adds itself before it
        // registers), in an order unrelated to their ids; one added twice; one never
        // registered.
        std::vector<PersistNode*> added = members;
        // Fixed seeds repeat the same orders from run to run with a given standard library. The
        // check depends on the two orders differing, not on any particular one.
        std::shuffle(added.begin(), added.end(), std::mt19937(7));
        for (PersistNode* member : added)
            ASSERT_EQ(S_OK, ((*state).*set.add)(member->persist()));
        // A repeated add succeeds and must not show up as a second entry in the result.
        ASSERT_EQ(S_OK, ((*state).*set.add)(added.front()->persist()));
        EXPECT_EQ(E_POINTER, ((*state).*set.add)(nullptr));
        std::vector<PersistNode*> registered = members;
        std::shuffle(registered.begin(), registered.end(), std::mt19937(11));
        // The object left out here is in the set but never gets an id, so 39 of the 40 members are
        // expected back.
        PersistNode* unregistered = registered.back();
        registered.pop_back();
        for (PersistNode* member : registered)
            ASSERT_EQ(S_OK, state->registerObject(member->persist()));

        // The ids did not exist when the members were added, so the order has to come from the
        // registrations made since then.
        const std::vector<IQEPersist*> got = ((*state).*set.get)();
        std::vector<IQEPersist*> expected;
        // The state was new, so this loop's order is also the id order, 1 to 39, and can serve as
        // the expected result without asking for any id.
        for (PersistNode* member : registered)
            expected.push_back(member->persist());
        EXPECT_EQ(expected, got);
        EXPECT_EQ(got.end(), std::find(got.begin(), got.end(), unregistered->persist()));
    }
}

TEST_F(QESaveStateTest, EachConnectionListsItsTablesOnceInTheOrderRecorded) {
    auto state = newState();
    PersistNode* c1 = node();
    PersistNode* c2 = node();
    PersistNode* t1 = node();
    PersistNode* t2 = node();
    PersistNode* t3 = node();
    PersistNode* unregistered = node();
    // Registration gives t3, t2 and t1 the ids 3, 4 and 5. Sorting by id would put t3 before t1,
    // so the expected list of t1, then t3 shows that the order of recording counts here, unlike in
    // the session's sets.
    for (PersistNode* n : {c1, c2, t3, t2, t1})
        ASSERT_EQ(S_OK, state->registerObject(n->persist()));
    ASSERT_EQ(S_OK, RegisterTableConnection(*state, c1->persist(), t1->persist()));
    ASSERT_EQ(S_OK, RegisterTableConnection(*state, c2->persist(), t2->persist()));
    // Recording a table that has no id succeeds, but the table is left out when the connection's
    // list is read.
    ASSERT_EQ(S_OK, RegisterTableConnection(*state, c1->persist(), unregistered->persist()));
    ASSERT_EQ(S_OK, RegisterTableConnection(*state, c1->persist(), t3->persist()));
    // A table recorded once stays with its first connection.
    ASSERT_EQ(S_OK, RegisterTableConnection(*state, c2->persist(), t1->persist()));
    ASSERT_EQ(S_OK, RegisterTableConnection(*state, c1->persist(), t1->persist()));
    EXPECT_EQ(E_POINTER, RegisterTableConnection(*state, nullptr, t2->persist()));
    EXPECT_EQ(E_POINTER, RegisterTableConnection(*state, c1->persist(), nullptr));

    EXPECT_EQ((std::vector<IQEPersist*>{t1->persist(), t3->persist()}),
              state->getTablesOfConnection(c1->persist()));
    EXPECT_EQ((std::vector<IQEPersist*>{t2->persist()}),
              state->getTablesOfConnection(c2->persist()));
    // An object that is registered, but has no tables recorded under it, gets an empty list.
    EXPECT_TRUE(state->getTablesOfConnection(t1->persist()).empty());
}

TEST_F(QESaveStateTest, TheStatesKeepTheirSessionAndOptions) {
    // Declared before the state so that it is destroyed after it: the state hands back this same
    // address, not a copy.
    SaveArchive archive;
    auto state = newState(&archive.archive, QESave_CompleteTableInfo);
    EXPECT_EQ(owner(), state->getQESession());
    EXPECT_EQ(uint32_t(QESave_CompleteTableInfo), state->getSaveOptions());
    EXPECT_EQ(&archive.archive, state->getArchive());
    QELoadState loadState(owner());
    EXPECT_EQ(owner(), loadState.getQESession());
}

TEST_F(QESaveStateTest, TheLoadStateKeepsEveryObjectInRegistrationOrder) {
    PersistNode* a = node();
    PersistNode* b = node();
    PersistNode* c = node();
    PersistNode* d = node();
    {
        // The inner scope ends the state's life before the last check, so that the release of its
        // references can be seen.
        QELoadState state(owner());
        EXPECT_EQ(E_POINTER, state.registerObject(nullptr, 1));
        // The ids arrive as 3, 0, 1, 3, so a list sorted by id would differ from one in
        // registration order.
        ASSERT_EQ(S_OK, state.registerObject(a->persist(), 3));
        // Id 0: kept, but no id finds it.
        ASSERT_EQ(S_OK, state.registerObject(b->persist(), 0));
        ASSERT_EQ(S_OK, state.registerObject(c->persist(), 1));
        // A second object under an id takes its place; both are kept.
        ASSERT_EQ(S_OK, state.registerObject(d->persist(), 3));
        EXPECT_EQ(static_cast<IUnknown*>(d->persist()), state.GetObjectForId(3));
        EXPECT_EQ(static_cast<IUnknown*>(c->persist()), state.GetObjectForId(1));
        EXPECT_EQ(nullptr, state.GetObjectForId(0));

        // The vector starts with an entry to show that the call appends and does not clear: c
        // stays in front, and a, b, c, d follow, which makes c appear twice.
        std::vector<IQEPersist*> loaded{c->persist()};
        state.getLoadedObjects(loaded);
        EXPECT_EQ((std::vector<IQEPersist*>{c->persist(), a->persist(), b->persist(), c->persist(),
                                            d->persist()}),
                  loaded);
        // Replaced or unreachable by id, an object is still held: a lost id 3 to d and b was given
        // 0, yet both count one reference outside the state and one inside.
        for (PersistNode* n : {a, b, c, d})
            EXPECT_EQ(2u, n->refCount());
    }
    for (PersistNode* n : {a, b, c, d})
        EXPECT_EQ(1u, n->refCount());
}

} // namespace
