#pragma once
// Pictures that scripts put on the screen over the game: images by texture name, plain white or
// black rectangles, faders over the whole viewport and texts. Each is a screen object with a
// 16-bit id by which the sprite library finds it again; they live in two ordered layers,
// "default" and "top". The script task owns one pair (g_sprite) and the head-up display another;
// each owner updates its pair once a frame and draws "default" first and "top" last.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/core/uniqueid.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/sprite.h"
#include "framework/script/handle_object.h"

namespace thv {

class CScreenObject;

// A move or fade that a script started on a screen object (the sprite library makes them). It
// runs while its own handle is held and releases it when its work is done; scripts wait on it.
class CScreenAction : public bren::CHandleObject {
public:
    virtual bool IsRunning() const { return !IsReleased(); }
    // Once, when it is attached to the object.
    virtual void Start(CScreenObject&) {}
    // Once, in the update after it stopped running, before it leaves the object's list.
    virtual void OnRemove(CScreenObject&) {}
    // Once per update of the object while it runs.
    virtual void Step(CScreenObject&) {}
    // After every drawing of the object.
    virtual void AfterDraw(CScreenObject&) {}
};

using ScreenActionRef = bren::ref_object<CScreenAction>;

struct ScreenRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

class CScreenObject {
public:
    // Takes an id; throws the generator's " uniqueid_generator::get Recursive" error when every
    // id is held by a living object.
    CScreenObject();
    CScreenObject(const CScreenObject&) = delete;
    CScreenObject& operator=(const CScreenObject&) = delete;
    virtual ~CScreenObject();

    // Called at the start of each update that has actions.
    virtual void OnActionsStep() {}
    // ARGB of all four corners.
    virtual void SetColor(D3DCOLOR argb) = 0;
    // The blend mode the object is drawn with.
    virtual void SetMode(int mode) { sprite.mode = mode; }
    virtual void Update();
    virtual void Draw() = 0;

    void AddAction(const ScreenActionRef& action) { actions_.push_back(action); }
    const std::list<ScreenActionRef>& GetActions() const { return actions_; }
    std::uint16_t GetId() const { return id_; }
    // Asks the texture cache to free the texture now unless something else uses it.
    void FreeTexture();

    // A width that is not positive takes the whole texture.
    ScreenRect source{0.0f, 0.0f, -1.0f, -1.0f};
    // Virtual-screen co-ordinates.
    ScreenRect destination;
    bren::CSprite2D sprite;

protected:
    void DrawActions();

private:
    std::list<ScreenActionRef> actions_;
    bren::uniqueid_generator* ids_;
    std::uint16_t id_;
};

using ScreenObjectRef = bren::ref_object<CScreenObject>;

class CScreenImage : public CScreenObject {
public:
    // "white" and "black" are plain rectangles of size 0 (no texture); any other name loads the
    // texture, and the size becomes the texture's.
    CScreenImage(const std::string& name, int renderMode, DWORD loadOption);
    void SetColor(D3DCOLOR argb) override { sprite.SetColor(argb, -1); }
    void Draw() override;
};

// An image stretched over the whole device viewport, in real pixels.
class CScreenFader : public CScreenImage {
public:
    using CScreenImage::CScreenImage;
    void Draw() override;
};

class CScreenText : public CScreenObject {
public:
    // An unknown font name takes the large font; the size is the text's measured size.
    CScreenText(const std::string& text, const std::string& font, bool shadow);
    void SetColor(D3DCOLOR argb) override { text_.SetColor(argb, -1); }
    void SetMode(int mode) override { text_.mode = sprite.mode = mode; }
    void Draw() override;

    bren::CTextSprite& GetTextSprite() { return text_; }
    bool HasShadow() const { return shadow_; }

private:
    bren::CTextSprite text_;
    bool shadow_;
};

// The two layers. A layer is chosen by its name's first character: the empty name and names
// starting with 'd' choose "default", every other name "top".
class CScreenObjectList {
public:
    using Layer = std::vector<ScreenObjectRef>;

    Layer& GetLayer(const std::string& name);

    ScreenObjectRef LoadImage(const std::string& layer, const std::string& texture, int renderMode, DWORD loadOption);
    ScreenObjectRef LoadFader(const std::string& layer, const std::string& texture, int renderMode, DWORD loadOption);
    ScreenObjectRef LoadText(const std::string& layer, const std::string& text, const std::string& font, bool shadow);

    // By the id's low 16 bits, "default" searched first; empty when no object has it.
    ScreenObjectRef Find(std::uint32_t id) const;
    // Frees the object's texture where unused and drops it; false when no layer holds the id.
    bool Delete(std::uint32_t id);
    // "" and "all" clear both layers, any other name the layer it chooses.
    void Clear(const std::string& layer);
    // Every object of "default", then of "top", in list order.
    void Update();
    // The chosen layer's objects in list order, later ones over earlier ones.
    void Draw(const std::string& layer);

private:
    static void ClearLayer(Layer& layer);
    ScreenObjectRef Append(const std::string& layer, CScreenObject* object);

    Layer default_;
    Layer top_;
};

// The device's current viewport; 0, 0, 640, 480 when it cannot be read.
D3DVIEWPORT8 GetDeviceViewport();

// The process-wide id source of screen objects: 0 to 0xFFFF, ids in use passed over.
bren::uniqueid_generator& GetScreenObjectIds();
// Tests: objects made while a generator is set draw from it; null goes back to the process's.
void SetScreenObjectIds(bren::uniqueid_generator* generator);

} // namespace thv
