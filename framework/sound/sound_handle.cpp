#include "framework/sound/sound_handle.h"

namespace bren {

void CSoundHandleCell::Make(void* owner)
{
    ref_registry* registry = ref_registry::Create(owner);
    self_.reset(static_cast<void**>(registry->pointee), true, 1, false, registry);
}

SoundHandle CSoundHandleCell::Get() const
{
    if (self_.empty())
        return SoundHandle();
    return SoundHandle(self_, static_cast<ref_registry*>(self_.deleter()));
}

void CSoundHandleCell::Clear()
{
    if (self_.empty())
        return;
    // Handles count in the same block; emptying them first lets our release end it.
    static_cast<ref_registry*>(self_.deleter())->Destroy();
    self_.release();
}

void CSoundHandleCell::Renew(void* owner)
{
    Clear();
    Make(owner);
}

void* GetSoundHandleTarget(const ref_object<void*>& handle)
{
    void** cell = handle.get();
    return cell ? *cell : nullptr;
}

} // namespace bren
