/*
 * Implements a visual that has a node and a shadow of its own but no content. Its lists, names and
 * spheres are process-wide statics made on first use, so a change made through one plain visual
 * shows in the others. Animation number and frame are kept per object and merely stored.
 */
#include "game/world/visual/model_visual.h"

#include "framework/scene/animation_list.h"
#include "framework/scene/maths.h"

namespace thv {

namespace {

// Shared by every plain visual, made on first use so that plain visuals allocate none of them.
template <typename T>
T& SharedEmpty()
{
    // One object per type, not per getter: the name getters below all return the same string.
    static T empty;
    return empty;
}

// Defaults of the same values as the definition block's, but objects of their own, so nothing
// done to a plain visual's sphere reaches a definition-based visual.
SphereRef CopyOf(const SphereRef& sphere) { return SphereRef(new CSphere(*sphere)); }

} // namespace

CModelVisual::CModelVisual() : node_(bren::CreateTransformNode("", bren::IdentityMatrix())), shadow_(new CNoShadow(this)) {}

CModelVisual::~CModelVisual()
{
    // The shadow was made with this visual as its owner, so it goes first, while the object is
    // still whole.
    shadow_.release();
    node_.release();
}

VisualRef CModelVisual::Clone(bool) { return VisualRef(new CModelVisual()); }

std::vector<CExtCollisionSphere>& CModelVisual::GetExtCollisions()
{
    return SharedEmpty<std::vector<CExtCollisionSphere>>();
}
std::vector<CSphere>& CModelVisual::GetPushSpheres() { return SharedEmpty<std::vector<CSphere>>(); }
std::vector<CHitCollisionSphere>& CModelVisual::GetHitCollisions()
{
    return SharedEmpty<std::vector<CHitCollisionSphere>>();
}
std::vector<CScaleEntry>& CModelVisual::GetScaleRecords() { return SharedEmpty<std::vector<CScaleEntry>>(); }

SphereRef CModelVisual::GetHeadSphere()
{
    // Taken once from a temporary definition block. Later calls hand out the same counted object,
    // so a caller that changes it changes the head sphere of the other plain visuals too.
    static const SphereRef head = CopyOf(CDefinitionBlock().GetHead());
    return head;
}

SphereRef CModelVisual::GetFootSphere()
{
    static const SphereRef foot = CopyOf(CDefinitionBlock().GetFoot());
    return foot;
}

SphereRef CModelVisual::GetFocusSphere()
{
    static const SphereRef focus = CopyOf(CDefinitionBlock().GetFocus());
    return focus;
}

const std::string& CModelVisual::GetMainAnimationName() const { return SharedEmpty<std::string>(); }
const std::string& CModelVisual::GetExtraName1() const { return SharedEmpty<std::string>(); }
const std::string& CModelVisual::GetExtraName2() const { return SharedEmpty<std::string>(); }
const std::string& CModelVisual::GetExtraName3() const { return SharedEmpty<std::string>(); }
const std::string& CModelVisual::GetExtraName4() const { return SharedEmpty<std::string>(); }
const std::string& CModelVisual::GetVoiceboxName() const { return SharedEmpty<std::string>(); }
const std::string& CModelVisual::GetVoiceName() const { return SharedEmpty<std::string>(); }

const bren::CAnimationEntry& CModelVisual::GetCurrentAnimation() const
{
    return SharedEmpty<bren::CAnimationEntry>();
}

const AnimationNameMap& CModelVisual::GetAnimationNameMap() const { return SharedEmpty<AnimationNameMap>(); }

void CModelVisual::SetAnimationAndFrame(std::int32_t number, std::int32_t frame)
{
    // Neither value is checked, as there is no animation to check against; GetAnimationIndex and
    // GetFrame give them back as passed.
    animation_ = number;
    frame_ = frame;
}

} // namespace thv
