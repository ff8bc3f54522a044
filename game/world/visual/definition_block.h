#pragma once
// The body part of a visual description: head, foot and focus spheres, the effects started
// while the visual is attached, collision spheres and scale entries. Visual definitions and
// model descriptions fill it through the same element readers.
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/world/visual/sphere.h"

namespace bren {
class CXmlReader;
}

namespace thv {

// An effect the visual starts on attach. Empty optional fields stand for absent attributes, so
// that an absent value and a zero differ.
struct CEffectAttachment {
    std::uint32_t id = 0;
    bren::ref_object<std::int32_t> parent;
    bren::ref_object<D3DXVECTOR3> pos;
    bren::ref_object<D3DXVECTOR3> dir;
    bren::ref_object<float> scale;
    bool timelag = false;
};

struct CScaleEntry {
    std::int32_t index = -1;
    float scale = 1.0f;
};

class CDefinitionBlock {
public:
    // The set sphere, else the shared default (head parent 6, foot -2, focus 7; radius 0.5).
    SphereRef GetHead() const;
    SphereRef GetFoot() const;
    SphereRef GetFocus() const;
    void SetHead(const SphereRef& sphere) { head_ = sphere; }
    void SetFoot(const SphereRef& sphere) { foot_ = sphere; }
    void SetFocus(const SphereRef& sphere) { focus_ = sphere; }
    // The set references only (empty when none was read).
    const SphereRef& GetOwnHead() const { return head_; }
    const SphereRef& GetOwnFoot() const { return foot_; }
    const SphereRef& GetOwnFocus() const { return focus_; }

    std::vector<CEffectAttachment>& GetEffects() { return effects_; }
    std::vector<CExtCollisionSphere>& GetExtCollisions() { return extCollisions_; }
    std::vector<CSphere>& GetPushSpheres() { return pushSpheres_; }
    std::vector<CHitCollisionSphere>& GetHitCollisions() { return hitCollisions_; }
    std::vector<CScaleEntry>& GetScaleEntries() { return scaleEntries_; }
    const std::vector<CEffectAttachment>& GetEffects() const { return effects_; }
    const std::vector<CExtCollisionSphere>& GetExtCollisions() const { return extCollisions_; }
    const std::vector<CSphere>& GetPushSpheres() const { return pushSpheres_; }
    const std::vector<CHitCollisionSphere>& GetHitCollisions() const { return hitCollisions_; }
    const std::vector<CScaleEntry>& GetScaleEntries() const { return scaleEntries_; }

    // Appends the other's lists; its set head, foot and focus replace these (shared).
    void Merge(const CDefinitionBlock& other);
    // Empties the five lists; the spheres stay.
    void Clear();

    // True when the element is one of the block's eight and was read into it; a required
    // attribute that does not read throws "NotFound:%s(%d)".
    bool ReadElement(bren::CXmlReader& reader, const char* name, const char** attributes);

private:
    SphereRef head_;
    SphereRef foot_;
    SphereRef focus_;
    std::vector<CEffectAttachment> effects_;
    std::vector<CExtCollisionSphere> extCollisions_;
    std::vector<CSphere> pushSpheres_;
    std::vector<CHitCollisionSphere> hitCollisions_;
    std::vector<CScaleEntry> scaleEntries_;
};

} // namespace thv
