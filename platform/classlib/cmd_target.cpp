// Objects and command targets: the objects' own allocation, and routing a
// command through the message maps, own first.
#include <new>

#include "classlib/afxwin.h"

void* CObject::operator new(std::size_t size) { return ::operator new(size); }
void CObject::operator delete(void* p) noexcept { ::operator delete(p); }

// The root map has no base (a NULL pfnGetBaseMap) and only the end marker, so every search ends
// here.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the object's own table first (GetMessageMap is virtual, so a derived class answers),
// then each base through pfnGetBaseMap until the NULL root. Within a table it stops at AfxSig_end.
// An id matches inside nID..nLastID; ON_COMMAND(IDOK) gives 1..1. The first match wins, so a
// derived handler hides its base's.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e != nullptr && e->nSig != AfxSig_end; ++e) {
            if (e->nMessage == nMessage && e->nCode == nCode && nID >= e->nID && nID <= e->nLastID) return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
    // Only AfxSig_vv entries with a member are called; anything else counts as not taken and
    // returns FALSE.
    if (e == nullptr || e->nSig != AfxSig_vv || e->pfn == nullptr) return FALSE;
    (this->*(e->pfn))();
    return TRUE;
}
