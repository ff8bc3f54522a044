/*
 * Turns the body elements of a visual description into head, foot and focus spheres plus five
 * lists. ReadElement picks a reader by element name and stores what it returns; Merge lays a
 * second block over this one. The three sphere getters fall back to objects shared by the whole
 * process, so a caller gets a sphere even when none was read. Reading and merging only add to the
 * lists.
 */
#include "game/world/visual/definition_block.h"

#include <cstring>

#include "framework/core/text.h"
#include "framework/io/xml_reader.h"
#include "game/player/xml_attributes.h"

namespace thv {

namespace {

// Process-wide, made on first use (main thread) and never changed.
const SphereRef& DefaultSphere(std::int32_t parent)
{
    // The first call builds all three. Blocks without a sphere of their own share these objects,
    // so a change made through one of them would show in each such block.
    static const SphereRef head(new CSphere(6, 0.5f, D3DXVECTOR3(0, 0, 0)));
    static const SphereRef foot(new CSphere(-2, 0.5f, D3DXVECTOR3(0, 0, 0)));
    static const SphereRef focus(new CSphere(7, 0.5f, D3DXVECTOR3(0, 0, 0)));
    return parent == 6 ? head : parent == 7 ? focus : foot;
}

template <class Sphere>
Sphere ReadSphere(bren::CXmlReader& reader, const char** attributes)
{
    Sphere sphere;
    // -2, 0.5 and the zero vector go to Read whatever the element is, so head and focus elements
    // do not get the 6 and 7 of DefaultSphere here.
    sphere.Read(reader, attributes, -2, 0.5f, D3DXVECTOR3(0, 0, 0));
    return sphere;
}

SphereRef NewSphere(bren::CXmlReader& reader, const char** attributes)
{
    return SphereRef(new CSphere(ReadSphere<CSphere>(reader, attributes)));
}

CEffectAttachment ReadEffect(bren::CXmlReader& reader, const char** attributes)
{
    CEffectAttachment effect;
    if (!GetAttributeUInt(reader, attributes, "id", effect.id))
        ThrowAttributeNotFound(reader, "id");
    std::int32_t parent = 0;
    // Allocated only when the attribute reads: a parent of 0 gives a reference to 0, no parent
    // leaves the reference empty.
    if (GetAttributeInt(reader, attributes, "parent", parent))
        effect.parent = bren::ref_object<std::int32_t>(new std::int32_t(parent));
    D3DXVECTOR3 v(0, 0, 0);
    if (GetAttributeVec3(reader, attributes, "pos", v))
        effect.pos = bren::ref_object<D3DXVECTOR3>(new D3DXVECTOR3(v));
    if (GetAttributeVec3(reader, attributes, "dir", v))
        effect.dir = bren::ref_object<D3DXVECTOR3>(new D3DXVECTOR3(v));
    float scale = 0;
    if (ScanAttribute(reader, attributes, "scale", scale))
        effect.scale = bren::ref_object<float>(new float(scale));
    GetAttributeBoolDefault(reader, attributes, "timelag", effect.timelag, false);
    return effect;
}

} // namespace

SphereRef CDefinitionBlock::GetHead() const { return head_ ? head_ : DefaultSphere(6); }
SphereRef CDefinitionBlock::GetFoot() const { return foot_ ? foot_ : DefaultSphere(-2); }
SphereRef CDefinitionBlock::GetFocus() const { return focus_ ? focus_ : DefaultSphere(7); }

// Adds without looking for duplicates, so merging the same block twice doubles its list entries.
// The other block must not be this one, since a vector may not insert its own range.
void CDefinitionBlock::Merge(const CDefinitionBlock& other)
{
    effects_.insert(effects_.end(), other.effects_.begin(), other.effects_.end());
    extCollisions_.insert(extCollisions_.end(), other.extCollisions_.begin(), other.extCollisions_.end());
    pushSpheres_.insert(pushSpheres_.end(), other.pushSpheres_.begin(), other.pushSpheres_.end());
    hitCollisions_.insert(hitCollisions_.end(), other.hitCollisions_.begin(), other.hitCollisions_.end());
    scaleEntries_.insert(scaleEntries_.end(), other.scaleEntries_.begin(), other.scaleEntries_.end());
    if (other.head_)
        head_ = other.head_;
    if (other.foot_)
        foot_ = other.foot_;
    if (other.focus_)
        focus_ = other.focus_;
}

void CDefinitionBlock::Clear()
{
    effects_.clear();
    extCollisions_.clear();
    pushSpheres_.clear();
    hitCollisions_.clear();
    scaleEntries_.clear();
}

bool CDefinitionBlock::ReadElement(bren::CXmlReader& reader, const char* name, const char** attributes)
{
    if (!std::strcmp(name, "head")) {
        // A repeated head, foot or focus element replaces the one before, while the list elements
        // below add an entry each time.
        head_ = NewSphere(reader, attributes);
    } else if (!std::strcmp(name, "foot")) {
        foot_ = NewSphere(reader, attributes);
    } else if (!std::strcmp(name, "focus")) {
        focus_ = NewSphere(reader, attributes);
    } else if (!std::strcmp(name, "effect")) {
        effects_.push_back(ReadEffect(reader, attributes));
    } else if (!std::strcmp(name, "extcollision")) {
        extCollisions_.push_back(ReadSphere<CExtCollisionSphere>(reader, attributes));
    } else if (!std::strcmp(name, "pushsphere")) {
        pushSpheres_.push_back(ReadSphere<CSphere>(reader, attributes));
    } else if (!std::strcmp(name, "hitcollision")) {
        CHitCollisionSphere sphere = ReadSphere<CHitCollisionSphere>(reader, attributes);
        std::string text;
        // A missing or unreadable rate counts as 1.
        if (!reader.GetAttribute(attributes, "rate", text) || !bren::ParseFloat(text.c_str(), sphere.rate))
            sphere.rate = 1.0f;
        hitCollisions_.push_back(sphere);
    } else if (!std::strcmp(name, "scale")) {
        CScaleEntry entry;
        std::string text;
        if (!reader.GetAttribute(attributes, "index", text) || !bren::ParseInt(text.c_str(), entry.index))
            entry.index = -1;
        // Unlike index, which falls back to -1, scale is required. The throw comes before the
        // push, so no half-read entry enters the list.
        if (!ScanAttribute(reader, attributes, "scale", entry.scale))
            ThrowAttributeNotFound(reader, "scale");
        scaleEntries_.push_back(entry);
    } else {
        // Tells the caller that the name is not one of the block's; nothing was changed.
        return false;
    }
    return true;
}

} // namespace thv
