// The fixed ids of the type library, its classes and its interfaces are distinct: clients and
// the registry tell them apart.
#include "ikzxorbitanesessionmanager.h"
#include "ikzxquerytrimmer.h"
#include "iqeerrors.h"
#include "iqesession2.h"
#include "iqeutil.h"

#include <gtest/gtest.h>

#include <set>

TEST(Interfaces, EveryFixedIdIsDistinct) {
    const GUID ids[] = {
        LIBID_ZXQUERYENGINE,   CLSID_QESession,
        CLSID_KZXQueryTrimmer, CLSID_KZXOrbitaneSessionManager,
        CLSID_QEUtil,          IID_IQEBase,
        IID_IQESession,        IID_IQESession2,
        IID_IKZXQueryTrimmer,  IID_IKZXOrbitaneSessionManager,
        IID_IQEUtil,           IID_IQEErrors,
        IID_IQEError,          IID_IUnknown,
        IID_IDispatch,
    };
    std::set<GUID> distinct(std::begin(ids), std::end(ids));
    EXPECT_EQ(std::size(ids), distinct.size());
}
