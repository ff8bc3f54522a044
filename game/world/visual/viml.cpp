/*
 * Reads visual definitions from XML into the fields of a CViml. Load fetches the text and Parse
 * runs the reader, whose start-element events go through ReadElement to the readers for each kind
 * of element. A `src` on the viml element loads another definition into a temporary CViml and
 * merges it at once, so the elements that follow add to or override what was inherited. A
 * modification, if there is one, rewrites ids, parents, textures and animations as the parts are
 * read.
 */
#include "game/world/visual/viml.h"

#include <cmath>
#include <cstring>
#include <set>

#include "framework/app/initializer.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/path.h"
#include "framework/core/text.h"
#include "framework/io/stream_util.h"
#include "game/data/enumerations.h"
#include "game/player/xml_attributes.h"
#include "game/resource/media.h"
#include "game/world/world_services.h"

namespace thv {

namespace {

// Names of the definitions whose loads are running (main thread only): a definition that
// inherits itself, directly or through others, would otherwise load without end.
std::set<std::string>& LoadingNames()
{
    static std::set<std::string> names;
    return names;
}

// Makes different spellings of one file share a key: separators are unified and ASCII capitals
// lowered, so "A/Body.viml" and "a/body.viml" count as the same definition.
std::string NameKey(const std::string& name)
{
    std::string key = bren::NormalizeSeparators(name, '\\');
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Keeps a name in LoadingNames for as long as the guard lives. entered_ is false when an outer
// load owns the name, so the destructor of a refused guard does not erase the outer guard's entry.
class LoadingGuard {
public:
    // False when the name is being loaded already.
    bool Enter(const std::string& name)
    {
        key_ = NameKey(name);
        entered_ = LoadingNames().insert(key_).second;
        return entered_;
    }
    ~LoadingGuard()
    {
        if (entered_)
            LoadingNames().erase(key_);
    }

private:
    std::string key_;
    bool entered_ = false;
};

bool Is(const char* name, const char* expected) { return std::strcmp(name, expected) == 0; }

} // namespace

// The table names must match exactly, case included, while "char" is only a prefix: "charskin"
// gives 1400, but "alphax" matches nothing and gives 0xFFFF.
std::uint16_t RenderCodeFromName(const std::string& name)
{
    static const std::pair<const char*, std::uint16_t> before[] = {
        {"hide", 0}, {"zdisopaque", 1100}, {"opaque", 1200}, {"opaquenotcull", 1300}, {"tree", 1350}};
    static const std::pair<const char*, std::uint16_t> after[] = {
        {"alpha", 2000}, {"alphanotcull", 2100}, {"zwnalpha", 2200}, {"zwnalphanotcull", 2300},
        {"mul", 3000},   {"add", 4000},          {"zdisadd", 4100}};
    for (const auto& [text, code] : before)
        if (name == text)
            return code;
    if (name.compare(0, 4, "char") == 0)
        return 1400;
    for (const auto& [text, code] : after)
        if (name == text)
            return code;
    return 0xFFFF;
}

// An unknown name gives 0, the same answer as "vertex", so callers cannot tell the two apart.
std::uint16_t ShaderKindFromName(const std::string& name)
{
    return name == "material" ? 1 : name == "combination" ? 2 : 0;
}

CViml::CViml(const VmodRef& modification) : CXmlReader(nullptr), vmod(modification) {}

CViml::~CViml()
{
    // A shared modification must never keep delivering to a reader that is gone.
    if (vmod)
        vmod->EndDelegation();
}

bool CViml::Load(const std::string& name, std::uint8_t gender, std::uint8_t type)
{
    // Declared outside the try block so that the name stays registered during Parse at the end,
    // which is where inherited definitions are loaded.
    LoadingGuard guard;
    std::string text;
    try {
        if (!guard.Enter(name)) {
            bren::WriteLog("NotFound:" + name + " (inherits itself)\n");
            // Thrown inside the try block, so a circular definition is reported like any other
            // failure and gives false. The inheriting document then skips that base and reads on.
            throw bren::Common::CException("NotFound:" + name + " (inherits itself)");
        }
        bren::StreamRef stream = OpenResource(name);
        bren::ThrowIfNotFound(stream, name);
        const DWORD size = stream->GetSize();
        // Parse hands the length to the XML reader as an int, hence the upper limit. An empty file
        // passes here and is left for Parse to judge.
        bool read = size <= 0x7fffffffu;
        if (read && size != 0) {
            text.resize(size);
            read = stream->Read(text.data(), size);
        }
        if (!read) {
            bren::WriteLog("Failed Load:" + name);
            return false;
        }
    } catch (...) {
        try {
            bren::ReportCaughtException();
        } catch (...) {
            bren::ReportUnknownFailure(); // the report itself failed
        }
        return false;
    }
    return Parse(text.data(), static_cast<std::uint32_t>(text.size()), gender, type);
}

bool CViml::Parse(const char* text, std::uint32_t length, std::uint8_t gender, std::uint8_t type)
{
    // InOpenBlock and ReadInheritance read these during the parse, so they must be set before it
    // starts.
    requestedGender = gender;
    requestedType = type;
    // Drops a failure left from an earlier parse, which would otherwise be reported as this one's.
    TakeFailure();
    try {
        const bool parsed = length <= 0x7fffffffu && CXmlReader::Parse(text, static_cast<int>(length), true) != 0;
        std::exception_ptr failure = TakeFailure();
        // An unclosed or failed `vmod` element still delegates: it ends with the parse.
        if (vmod) {
            vmod->EndDelegation();
            // The reader's own failure takes precedence; the modification's is used only when
            // there is no other. Either one goes ahead of the general "Failed CViml::Parse" below,
            // as it says more about the cause.
            if (std::exception_ptr vmodFailure = vmod->TakeFailure(); vmodFailure && !failure)
                failure = vmodFailure;
        }
        if (failure)
            std::rethrow_exception(failure);
        if (!parsed)
            throw bren::Common::CException("Failed CViml::Parse");
        return true;
    } catch (...) {
        try {
            bren::ReportCaughtException();
        } catch (...) {
            bren::ReportUnknownFailure(); // the report itself failed
        }
        return false;
    }
}

void CViml::OnStartElement(const char* name, const char** attributes)
{
    // A failure in ReadElement is held by the reader until Parse collects it with TakeFailure.
    RunGuarded([&] { ReadElement(name, attributes); });
}

void CViml::OnEndElement(const char* name)
{
    // Each of these states is a single value and not a stack: an end tag returns it to its neutral
    // value, 0 for type and gender and 255 for the region.
    if (Is(name, "type"))
        openType = 0;
    else if (Is(name, "gender"))
        openGender = 0;
    else if (Is(name, "region"))
        currentRegion = 255;
}

bool CViml::InOpenBlock() const
{
    // An open value of 0 means no restriction. With requestedGender 1, content under gender 2 is
    // skipped and content under gender 1 or outside a gender block is read; a request of 0 matches
    // only unrestricted content.
    return (openGender == 0 || openGender == requestedGender) && (openType == 0 || openType == requestedType);
}

void CViml::ReadElement(const char* name, const char** attributes)
{
    // The branches ahead of the InOpenBlock test work in skipped blocks too. `gender` and `type`
    // have to be there, because they set the state which that test reads.
    if (Is(name, "viml")) {
        ReadInheritance(attributes);
    } else if (Is(name, "vmod")) {
        // A modification received from the constructor or an earlier element is reused and reads
        // this element as well; a new one is made only when there is none.
        if (vmod)
            vmod->BeginDelegation(this, attributes);
        else
            vmod = VmodRef(new CVmod(this, attributes));
    } else if (Is(name, "collision")) {
        ReadCollision(attributes);
    } else if (Is(name, "look")) {
        ReadLook(attributes);
    } else if (Is(name, "gender")) {
        openGender = GenderFromName(RequireAttribute(*this, attributes, "type"));
    } else if (Is(name, "type")) {
        std::uint8_t id = 0;
        if (!GetAttributeByte(*this, attributes, "id", id))
            ThrowAttributeNotFound(*this, "id");
        // Set only after the id has been read, so a missing id throws and leaves openType
        // unchanged.
        openType = id;
    } else if (!InOpenBlock()) {
        return;
    } else if (Is(name, "exm")) {
        GetAttributeStringRequired(*this, attributes, "src", extensionFrameName);
    } else if (Is(name, "object")) {
        ReadObject(attributes);
    } else if (Is(name, "shadow")) {
        std::string visual = RequireAttribute(*this, attributes, "visual");
        std::string texture = RequireAttribute(*this, attributes, "texture");
        // Both attributes are read into locals first, so a missing texture throws without leaving
        // a new model paired with the old texture.
        shadowVisual = std::move(visual);
        shadowTexture = std::move(texture);
        if (!GetAttributeVec3(*this, attributes, "scale", shadowScale))
            shadowScale = D3DXVECTOR3(1, 1, 1);
    } else if (Is(name, "skin")) {
        GetAttributeStringDefault(*this, attributes, "color", skinColor, std::string());
    } else if (Is(name, "region")) {
        currentRegion = RegionFromName(RequireAttribute(*this, attributes, "id"));
    } else if (Is(name, "equip")) {
        CVimlEquip equip;
        // Takes the region element that is open around it; outside one this is 255.
        equip.region = currentRegion;
        if (!GetAttributeUInt(*this, attributes, "baseid", equip.baseId))
            ThrowAttributeNotFound(*this, "baseid");
        equipment.push_back(equip);
    } else {
        // Names not handled above belong to the definition block.
        block.ReadElement(*this, name, attributes);
    }
}

void CViml::ReadInheritance(const char** attributes)
{
    std::string source;
    if (!GetAttributeString(*this, attributes, "src", source))
        return;
    // The base shares this document's modification unless a `vmod` attribute names another. That
    // one goes into a fresh CVmod, so this document's own modification is not altered.
    VmodRef modification = vmod;
    std::string vmodName;
    if (GetAttributeString(*this, attributes, "vmod", vmodName)) {
        modification = VmodRef(new CVmod());
        modification->Load(vmodName);
    }
    CViml base(modification);
    // Gender and type pass down the chain of inheritance unless the element names its own, so a
    // base picks the same variant as the document that inherits it.
    std::uint8_t gender = requestedGender;
    std::string genderName;
    if (GetAttributeString(*this, attributes, "gender", genderName))
        gender = GenderFromName(genderName);
    std::uint8_t type = requestedType;
    if (!GetAttributeByte(*this, attributes, "type", type))
        type = requestedType;
    // A base that fails to load has already been reported; nothing of it is merged and this
    // document goes on without it.
    if (base.Load(source, gender, type))
        Merge(base);
}

void CViml::ReadObject(const char** attributes)
{
    CVimlObject object;
    GetAttributeStringDefault(*this, attributes, "visual", object.visual, std::string());
    // Only an id written in the document is offered to the modification. A part without one takes
    // the next automatic number, and written ids do not advance that counter: parts with no id, id
    // 5 and no id become 0, 5 and 1.
    if (GetAttributeUInt(*this, attributes, "id", object.id)) {
        if (vmod)
            vmod->ReplaceId(object.id);
    } else {
        object.id = nextObjectId++;
    }
    // Follows the id step because both branches use the final id: the modification receives it,
    // and a part without `syncid` copies it.
    if (GetAttributeUInt(*this, attributes, "syncid", object.syncId)) {
        if (vmod)
            vmod->ReplaceSyncId(object.syncId, object.id);
    } else {
        object.syncId = object.id;
    }
    if (GetAttributeString(*this, attributes, "texture", object.texture) && vmod)
        vmod->ReplaceTexture(object.texture);
    // A part without a parent stays at -1, and the modification is not asked about it.
    if (!GetAttributeInt(*this, attributes, "parent", object.parent))
        object.parent = -1;
    else if (vmod)
        vmod->ReplaceParent(object.parent);
    // `ani` is read only for ".tob" visuals; on other parts it is ignored and object.ani stays
    // empty.
    if (bren::HasSuffixNoCase(object.visual, ".tob") && GetAttributeString(*this, attributes, "ani", object.ani) &&
        vmod)
        vmod->ReplaceAni(object.ani);
    GetAttributeFloatDefault(*this, attributes, "scale", object.scale, 1.0f);
    objects.push_back(std::move(object));
}

// Replaces a layer name that is an alias with the current model of the layer it points to; other
// names stay as they are.
void CViml::ResolveLayerAlias(std::string& name) const
{
    if (name == "\\char")
        name = charLayerModel;
    else if (name == "\\camera")
        name = cameraLayerModel;
    else if (name == "\\effect")
        name = effectLayerModel;
    else if (name == "\\ray")
        name = rayLayerModel;
}

void CViml::ReadCollision(const char** attributes)
{
    GetAttributeStringDefault(*this, attributes, "char", charLayerModel, std::string());
    GetAttributeStringDefault(*this, attributes, "camera", cameraLayerModel, std::string());
    GetAttributeStringDefault(*this, attributes, "effect", effectLayerModel, std::string());
    GetAttributeStringDefault(*this, attributes, "ray", rayLayerModel, std::string());
    // Resolved in this order, so an alias can follow an earlier one: with char "body", camera
    // "\char" becomes "body", and then ray "\camera" becomes "body" too.
    ResolveLayerAlias(charLayerModel);
    ResolveLayerAlias(cameraLayerModel);
    ResolveLayerAlias(effectLayerModel);
    ResolveLayerAlias(rayLayerModel);
    std::string type;
    GetAttributeStringDefault(*this, attributes, "type", type, "fixed");
    collisionType = CollisionTypeFromName(type);
}

void CViml::ReadLook(const char** attributes)
{
    std::string text;
    // Each attribute that is absent returns to its default, so a later `look` element replaces an
    // earlier one as a whole.
    renderCode = GetAttributeString(*this, attributes, "render", text) ? RenderCodeFromName(text) : 0xFFFF;
    if (!GetAttributeWord(*this, attributes, "order", renderOrder))
        renderOrder = 0xFFFF;
    text.clear();
    shaderKind = GetAttributeString(*this, attributes, "shader", text) ? ShaderKindFromName(text) : 0;
    if (!GetAttributeBool(*this, attributes, "lerpcolor", lerpColor))
        lerpColor = false;
    if (!GetAttributeBool(*this, attributes, "lerpuv", lerpUv))
        lerpUv = false;
    if (!ScanAttribute(*this, attributes, "interruptfade", interruptFade))
        interruptFade = FLT_MAX;
    if (!ScanAttribute(*this, attributes, "farhide", farHide))
        farHide = FLT_MAX;
    // The defaults are the ends of the float range, so no finite distance lies beyond farHide or
    // below nearHide.
    if (!ScanAttribute(*this, attributes, "nearhide", nearHide))
        nearHide = -FLT_MAX;
}

void CViml::Merge(const CViml& other)
{
    block.Merge(other.block);
    objects.insert(objects.end(), other.objects.begin(), other.objects.end());
    // An empty string in the other definition counts as not given and leaves the present value
    // alone.
    for (auto [target, source] : {std::pair{&skinColor, &other.skinColor},
                                  std::pair{&extensionFrameName, &other.extensionFrameName},
                                  std::pair{&shadowVisual, &other.shadowVisual},
                                  std::pair{&shadowTexture, &other.shadowTexture},
                                  std::pair{&voiceName, &other.voiceName}})
        if (!source->empty())
            *target = *source;
    // A scale within the threshold of 1 on all three axes counts as not given: (1, 1, 1) keeps the
    // present scale, while (1, 2, 1) replaces all three components.
    if (std::fabs(other.shadowScale.x - 1.0f) > g_smallValueThreshold || std::fabs(other.shadowScale.y - 1.0f) > g_smallValueThreshold ||
        std::fabs(other.shadowScale.z - 1.0f) > g_smallValueThreshold)
        shadowScale = other.shadowScale;
    // Copied without a test, defaults included. In inheritance the merge runs when the viml
    // element starts, so a `look` inside that element still sets its own distances afterwards.
    interruptFade = other.interruptFade;
    farHide = other.farHide;
    nearHide = other.nearHide;
}

void CViml::Clear()
{
    requestedGender = requestedType = openGender = openType = 0;
    extensionFrameName.clear();
    skinColor.clear();
    shadowVisual.clear();
    shadowTexture.clear();
    voiceName.clear();
    objects.clear();
    equipment.clear();
    shadowScale = D3DXVECTOR3(1, 1, 1);
    block.Clear();
}

CVmod& CViml::GetVmod()
{
    if (!vmod)
        vmod = VmodRef(new CVmod());
    return *vmod;
}

// Inherited parts are appended before the document's own, so when both have a part with id 0 the
// base's animation is the one returned. The result is empty when there is no such part or it has
// no `ani`.
std::string CViml::GetMainAnimationName() const
{
    for (const CVimlObject& object : objects)
        if (object.id == 0)
            return object.ani;
    return std::string();
}

std::string CViml::GetVoiceBoxTableName() const
{
    const std::string ani = GetMainAnimationName();
    // A main animation "walk.ani" gives "voicebox_walk.tbl"; without one the name is
    // "voicebox_.tbl".
    return "voicebox_" + (ani.empty() ? std::string(".tbl") : bren::ReplaceExtension(ani, ".tbl"));
}

} // namespace thv
