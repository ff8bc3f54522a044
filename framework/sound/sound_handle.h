#pragma once
// Weak handles to sound objects (music players, fades, banks): registered references to a cell
// that holds the object's address, all emptied at once when the object lets go of them.
#include "framework/core/ref_object.h"

namespace bren {

// A weak handle: it reads empty once its target has let go of it.
using SoundHandle = ref_entry<void*>;

// The cell behind weak handles: it holds the owner's address, and Clear empties every handle
// given out so far.
class CSoundHandleCell {
public:
    explicit CSoundHandleCell(void* owner) { Make(owner); }
    ~CSoundHandleCell() { Clear(); }
    CSoundHandleCell(const CSoundHandleCell&) = delete;
    CSoundHandleCell& operator=(const CSoundHandleCell&) = delete;

    // Empty once cleared.
    SoundHandle Get() const;
    void Clear();
    // Clear, then a fresh cell for handles given out from now on.
    void Renew(void* owner);
    bool IsSet() const { return !self_.empty(); }

private:
    void Make(void* owner);
    ref_object<void*> self_;
};

// The address a handle names, or null when it reads empty.
void* GetSoundHandleTarget(const ref_object<void*>& handle);

} // namespace bren
