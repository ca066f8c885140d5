// Every COM pointer the launcher holds is a ComPtr (mingw's WRL holder): released exactly once,
// emptied before its Release runs (so a peer that calls back meanwhile finds nothing), and never
// leaked by an early return.
//
// mingw: ComPtr::Attach adds a reference, unlike the Windows SDK's; take ownership of a pointer
// through OutPointer or assignment instead.
#pragma once

#include <windows.h>

#include <ole2.h>
#include <wrl/client.h>

namespace Volux {

using Microsoft::WRL::ComPtr;

// Where a call that hands out a reference writes it; the holder is emptied first.
template <class T>
void** OutPointer(ComPtr<T>& holder) {
    return reinterpret_cast<void**>(holder.ReleaseAndGetAddressOf());
}

// Asks `from` for the interface `iid` into `to`; false on failure or a null answer (which some
// peers give with S_OK). A null `from` has nothing to give.
template <class T, class From>
bool QueryInto(From* from, REFIID iid, ComPtr<T>& to) {
    to.Reset();
    return from != nullptr && SUCCEEDED(from->QueryInterface(iid, OutPointer(to))) && to.Get() != nullptr;
}

} // namespace Volux
