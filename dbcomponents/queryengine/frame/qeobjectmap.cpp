#include "qeobjectmap.h"

#include "kzxorbitanesessionmanager.h"
#include "kzxquerytrimmer.h"
#include "qesession.h"
#include "qeutil.h"

// Every other engine object is created by a session or by another engine object. QEUtil cannot
// be aggregated; the three others can.
BEGIN_OBJECT_MAP(QEObjectMap)
OBJECT_ENTRY(CLSID_QESession, CQESession)
OBJECT_ENTRY(CLSID_KZXQueryTrimmer, CKZXQueryTrimmer)
OBJECT_ENTRY(CLSID_KZXOrbitaneSessionManager, CKZXOrbitaneSessionManager)
OBJECT_ENTRY(CLSID_QEUtil, CQEUtil)
END_OBJECT_MAP()
