/*
 * Makes images, faders and texts and keeps them in two layers, a default and a top one. A loader
 * call creates the object, appends it to a layer and returns a handle; its 16-bit id finds or
 * deletes it later. Update steps the actions of both layers, while Draw shows one named layer,
 * each object drawing itself and then letting its actions draw over it. Deleting from the list
 * frees the texture at once, even if a handle elsewhere keeps the object alive.
 */
#include "game/ui/widgets/screen_objects.h"

#include <algorithm>

#include "framework/gfx/d3d8_device.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

namespace {

// Returned by reference so that SetScreenObjectIds can assign it; the local static is ready from
// the first call, whatever the order of start-up.
bren::uniqueid_generator*& IdOverride()
{
    static bren::uniqueid_generator* generator = nullptr;
    return generator;
}

bren::uniqueid_generator& CurrentIds() { return IdOverride() ? *IdOverride() : GetScreenObjectIds(); }

// The fixed loader arguments of screen images: batch 0, managed pool, one level.
bren::CSprite2D LoadScreenSprite(const std::string& name, DWORD loadOption, int renderMode)
{
    return bren::CSprite2D::Load(name, loadOption, renderMode, 0, static_cast<D3DPOOL>(1), 1);
}

} // namespace

bren::uniqueid_generator& GetScreenObjectIds()
{
    // Process-wide because ids must stay unique among all live screen objects, and some (the
    // screen effects, the bloom filter) outlive a session; nothing of a session depends on the
    // numbers. Never destroyed: those objects release their ids at exit.
    static bren::uniqueid_generator* const ids = new bren::uniqueid_generator(0, 0xFFFF);
    return *ids;
}

// Affects objects made from now on, and null brings back the process-wide generator. The generator
// is not owned and must outlive the objects that took ids from it.
void SetScreenObjectIds(bren::uniqueid_generator* generator) { IdOverride() = generator; }

// ---------------------------------------------------------------------------------------------

CScreenObject::CScreenObject() : sprite(1, 0), ids_(&CurrentIds())
{
    // An old id still held (a HUD image kept all game) is passed over, not refused.
    id_ = static_cast<std::uint16_t>(ids_->GetUnused());
}

// The id goes back to the generator it came from, which may no longer be the current one.
CScreenObject::~CScreenObject() { ids_->Release(id_); }

void CScreenObject::Update()
{
    if (actions_.empty())
        return;
    OnActionsStep();
    for (auto it = actions_.begin(); it != actions_.end();) {
        // The copy keeps the action alive while it runs, even if it clears the list.
        ScreenActionRef action = *it;
        // An action that ends in its Step stays listed, and still gets AfterDraw, until the next
        // Update removes it.
        if (action->IsRunning()) {
            action->Step(*this);
            ++it;
        } else {
            action->OnRemove(*this);
            it = actions_.erase(it);
        }
    }
}

void CScreenObject::DrawActions()
{
    // A copy, so AfterDraw may change actions_ without breaking the loop.
    const std::list<ScreenActionRef> actions = actions_;
    for (const ScreenActionRef& action : actions)
        action->AfterDraw(*this);
}

void CScreenObject::FreeTexture() { bren::DropTexture(sprite.texture); }

// ---------------------------------------------------------------------------------------------

CScreenImage::CScreenImage(const std::string& name, int renderMode, DWORD loadOption)
{
    if (name.empty()) {
        destination.width = 640.0f;
        destination.height = 480.0f;
    }
    // Plain colours load no texture, so no destination size is taken from one and it has to be set
    // separately.
    if (name == "white" || name == "black") {
        sprite.mode = renderMode;
        sprite.SetRgb(name == "white" ? 0xFFFFFFu : 0u, -1);
        return;
    }
    sprite = LoadScreenSprite(name, loadOption, renderMode);
    const auto [w, h] = SpriteTextureSize(sprite);
    destination.width = static_cast<float>(w);
    destination.height = static_cast<float>(h);
}

void CScreenImage::Draw()
{
    const ScreenRect& d = destination;
    // A source width of 0 means no part was chosen and the whole image is drawn; the source height
    // is not tested.
    if (source.width > 0.0f)
        sprite.DrawStretched(d.x, d.y, d.width, d.height, source.x, source.y, source.width, source.height, nullptr,
                             false, false, true);
    else
        sprite.Draw(d.x, d.y, d.width, d.height, nullptr, true);
    DrawActions();
}

D3DVIEWPORT8 GetDeviceViewport()
{
    D3DVIEWPORT8 viewport{0, 0, 640, 480, 0.0f, 1.0f};
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    // Set again because a failed call may have written to the viewport.
    if (d3d.device.empty() || FAILED(d3d.GetDevice()->GetViewport(&viewport)))
        viewport = D3DVIEWPORT8{0, 0, 640, 480, 0.0f, 1.0f};
    return viewport;
}

void CScreenFader::Draw()
{
    const D3DVIEWPORT8 viewport = GetDeviceViewport();
    {
        // The rectangle is in device pixels whatever the virtual screen's scale.
        bren::CScreenScaleScope real(1.0f, 1.0f, 0.0f, 0.0f);
        sprite.Draw(static_cast<float>(viewport.X), static_cast<float>(viewport.Y), static_cast<float>(viewport.Width),
                    static_cast<float>(viewport.Height), nullptr, true);
    }
    // Outside the block, so the actions do not draw under the device-pixel scale.
    DrawActions();
}

CScreenText::CScreenText(const std::string& text, const std::string& font, bool shadow)
    : text_(WidgetFont(font), text, 0), shadow_(shadow)
{
    SIZE size{0, 0};
    text_.GetTextSize(size, -1);
    destination.width = static_cast<float>(size.cx);
    destination.height = static_cast<float>(size.cy);
}

void CScreenText::Draw()
{
    if (shadow_) {
        // The shadow is black at the text's alpha; the text keeps the colour a script gave it.
        D3DCOLOR colours[4];
        for (int i = 0; i < 4; ++i)
            colours[i] = text_.vertices[i].diffuse;
        // SetRgb overwrites the corner colours, so they are saved above and put back before the
        // text itself is drawn.
        text_.SetRgb(0, -1);
        text_.Draw(destination.x + 1.0f, destination.y + 1.0f, -1, nullptr, true);
        for (int i = 0; i < 4; ++i)
            text_.vertices[i].diffuse = colours[i];
    }
    text_.Draw(destination.x, destination.y, -1, nullptr, true);
    DrawActions();
}

// ---------------------------------------------------------------------------------------------

CScreenObjectList::Layer& CScreenObjectList::GetLayer(const std::string& name)
{
    // The first letter decides: an empty name or one starting with 'd' is the default layer, any
    // other name the top one.
    return name.empty() || name[0] == 'd' ? default_ : top_;
}

ScreenObjectRef CScreenObjectList::Append(const std::string& layer, CScreenObject* object)
{
    ScreenObjectRef handle(object);
    GetLayer(layer).push_back(handle);
    return handle;
}

ScreenObjectRef CScreenObjectList::LoadImage(const std::string& layer, const std::string& texture, int renderMode,
                                             DWORD loadOption)
{
    return Append(layer, new CScreenImage(texture, renderMode, loadOption));
}

ScreenObjectRef CScreenObjectList::LoadFader(const std::string& layer, const std::string& texture, int renderMode,
                                             DWORD loadOption)
{
    return Append(layer, new CScreenFader(texture, renderMode, loadOption));
}

ScreenObjectRef CScreenObjectList::LoadText(const std::string& layer, const std::string& text, const std::string& font,
                                            bool shadow)
{
    return Append(layer, new CScreenText(text, font, shadow));
}

ScreenObjectRef CScreenObjectList::Find(std::uint32_t id) const
{
    // Ids have 16 bits, so higher bits are dropped: 0x10005 looks for 5.
    const std::uint16_t key = static_cast<std::uint16_t>(id);
    for (const Layer* layer : {&default_, &top_})
        for (const ScreenObjectRef& object : *layer)
            if (object->GetId() == key)
                return object;
    return {};
}

bool CScreenObjectList::Delete(std::uint32_t id)
{
    const std::uint16_t key = static_cast<std::uint16_t>(id);
    for (Layer* layer : {&default_, &top_}) {
        auto it = std::find_if(layer->begin(), layer->end(),
                               [key](const ScreenObjectRef& object) { return object->GetId() == key; });
        if (it == layer->end())
            continue;
        // Keeps the object alive past the erase, so its texture can still be freed.
        ScreenObjectRef object = *it;
        layer->erase(it);
        object->FreeTexture();
        return true;
    }
    return false;
}

void CScreenObjectList::ClearLayer(Layer& layer)
{
    // Swapped out first, so the layer is already empty while the textures and objects go.
    Layer objects;
    objects.swap(layer);
    for (ScreenObjectRef& object : objects)
        object->FreeTexture();
}

void CScreenObjectList::Clear(const std::string& layer)
{
    // Here an empty name means both layers, while GetLayer takes it as the default one.
    if (layer.empty() || layer == "all") {
        ClearLayer(default_);
        ClearLayer(top_);
        return;
    }
    ClearLayer(GetLayer(layer));
}

void CScreenObjectList::Update()
{
    // Copies: an action may delete objects of the list while it steps.
    for (Layer* layer : {&default_, &top_}) {
        // An object deleted before its turn is still updated in this pass, and one added to the
        // same layer waits for the next Update.
        const Layer objects = *layer;
        for (const ScreenObjectRef& object : objects)
            object->Update();
    }
}

void CScreenObjectList::Draw(const std::string& layer)
{
    // A copy again, so drawing may change the layer. One call draws one layer, so the order of the
    // calls decides which layer lies on top.
    const Layer objects = GetLayer(layer);
    for (const ScreenObjectRef& object : objects)
        object->Draw();
}

} // namespace thv
