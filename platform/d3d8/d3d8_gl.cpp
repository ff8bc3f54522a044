#include "platform/d3d8/d3d8_gl.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "platform/win32/module.h"
#include "platform/window/window.h"

namespace platform::d3d {

namespace {

// Entry points beyond OpenGL 1.1, looked up once a context exists.
struct GlFunctions {
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLGENBUFFERSPROC GenBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC BindBuffer = nullptr;
    PFNGLBUFFERDATAPROC BufferData = nullptr;
    PFNGLBUFFERSUBDATAPROC BufferSubData = nullptr;
    PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTexture = nullptr;
    PFNGLCLIPCONTROLPROC ClipControl = nullptr;
    PFNGLPROVOKINGVERTEXPROC ProvokingVertex = nullptr;
    PFNGLCLEARTEXSUBIMAGEPROC ClearTexSubImage = nullptr; // null unless the context has it

    template <class F>
    bool Load(F& f, const char* name)
    {
        f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
        return f != nullptr;
    }

    bool LoadAll()
    {
        bool ok = Load(GenFramebuffers, "glGenFramebuffers") & Load(DeleteFramebuffers, "glDeleteFramebuffers") &
                  Load(BindFramebuffer, "glBindFramebuffer") & Load(FramebufferTexture2D, "glFramebufferTexture2D") &
                  Load(FramebufferRenderbuffer, "glFramebufferRenderbuffer") &
                  Load(GenRenderbuffers, "glGenRenderbuffers") & Load(DeleteRenderbuffers, "glDeleteRenderbuffers") &
                  Load(BindRenderbuffer, "glBindRenderbuffer") &
                  Load(RenderbufferStorage, "glRenderbufferStorage") & Load(BlitFramebuffer, "glBlitFramebuffer") &
                  Load(CheckFramebufferStatus, "glCheckFramebufferStatus") & Load(GenBuffers, "glGenBuffers") &
                  Load(DeleteBuffers, "glDeleteBuffers") & Load(BindBuffer, "glBindBuffer") &
                  Load(BufferData, "glBufferData") & Load(BufferSubData, "glBufferSubData") &
                  Load(ActiveTexture, "glActiveTexture") & Load(ClientActiveTexture, "glClientActiveTexture");
        Load(ClipControl, "glClipControl");
        Load(ProvokingVertex, "glProvokingVertex");
        // Entry points resolve whether or not the context offers them: ask for the extension.
        if (SDL_GL_ExtensionSupported("GL_ARB_clear_texture"))
            Load(ClearTexSubImage, "glClearTexSubImage");
        return ok;
    }
};

struct PixelTransfer {
    GLint internal;
    GLenum format;
    GLenum type;
};

bool TransferOf(D3DFORMAT f, PixelTransfer* t)
{
    switch (f) {
    case D3DFMT_A8R8G8B8: *t = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; return true;
    case D3DFMT_X8R8G8B8: *t = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE}; return true;
    case D3DFMT_R5G6B5: *t = {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    case D3DFMT_X1R5G5B5: *t = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case D3DFMT_A1R5G5B5: *t = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case D3DFMT_A4R4G4B4: *t = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
    case D3DFMT_X4R4G4B4: *t = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
    default: return false;
    }
}

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

float D2F(DWORD d)
{
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

GLenum CompareOf(DWORD cmp) { return GL_NEVER + std::clamp<DWORD>(cmp, 1, 8) - 1; }

GLenum BlendOf(DWORD b)
{
    static const GLenum map[] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                                 GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
    return b >= 1 && b <= 11 ? map[b - 1] : GL_ONE;
}

GLenum PrimitiveOf(D3DPRIMITIVETYPE t)
{
    switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

GLint AddressOf(DWORD a)
{
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// Offsets of the parts of one vertex of a flexible vertex format.
struct VertexLayout {
    bool rhw = false;
    int normal = -1, diffuse = -1, specular = -1;
    int tex[8];
    int texSize[8];
    int texCount = 0;
};

VertexLayout LayoutOf(DWORD fvf)
{
    VertexLayout l;
    int off = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZRHW: off = 16; l.rhw = true; break;
    case D3DFVF_XYZ: off = 12; break;
    default: off = 12 + 4 * int(((fvf & D3DFVF_POSITION_MASK) - 4) / 2); break;
    }
    if (fvf & D3DFVF_NORMAL) {
        l.normal = off;
        off += 12;
    }
    if (fvf & D3DFVF_PSIZE)
        off += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = off;
        off += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = off;
        off += 4;
    }
    l.texCount = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    for (int i = 0; i < l.texCount && i < 8; ++i) {
        static const int sizes[] = {2, 3, 4, 1};
        l.texSize[i] = sizes[(fvf >> (16 + 2 * i)) & 3];
        l.tex[i] = off;
        off += 4 * l.texSize[i];
    }
    return l;
}

class GlDevice;

class GlDirect3D final : public ProfileDirect3D {
public:
    using ProfileDirect3D::ProfileDirect3D;

protected:
    BaseDevice* MakeDevice(D3DDEVTYPE type, HWND focus, DWORD behaviour, const D3DPRESENT_PARAMETERS& params,
                           HRESULT* hr) override;
};

class GlDevice final : public BaseDevice {
public:
    GlDevice(IDirect3D8* owner, std::shared_ptr<CallScript> script, const AdapterProfile& profile, D3DDEVTYPE type,
             HWND focus, DWORD behaviour, const D3DPRESENT_PARAMETERS& params)
        : BaseDevice(owner, std::move(script), profile, type, focus, behaviour, params)
    {
    }

    ~GlDevice() override
    {
        MakeCurrent();
        if (target_) {
            target_->Release();
            target_ = nullptr;
        }
        if (depth_) {
            depth_->Release();
            depth_ = nullptr;
        }
        ReleaseState(state_);
        if (backBuffer_)
            backBuffer_->Release();
        if (autoDepth_)
            autoDepth_->Release();
        backBuffer_ = autoDepth_ = nullptr;
        // Objects their owners still hold lose their GL names now, while the context is current;
        // they live on as CPU objects without a device.
        for (DeviceChild* c : children_) {
            if (auto* t = dynamic_cast<Texture*>(c))
                OnTextureDestroyed(t);
            else if (auto* s = dynamic_cast<Surface*>(c))
                OnSurfaceDestroyed(s);
            else if (auto* b = dynamic_cast<BufferData*>(c))
                OnBufferDestroyed(b);
        }
        for (DeviceChild* c : children_)
            c->backendId = c->backendExtra = 0;
        if (white_)
            glDeleteTextures(1, &white_);
        if (context_) {
            SDL_GL_MakeCurrent(window_, nullptr);
            SDL_GL_DeleteContext(context_);
        }
        // The window goes last: an application window destroyed before the device waited for us.
        if (ownWindow_)
            SDL_DestroyWindow(window_);
        else if (window_)
            ReleaseSdlWindow(window_);
    }

    HRESULT Open(HWND focus)
    {
        const HWND hwnd = params_.hDeviceWindow ? params_.hDeviceWindow : focus;
        window_ = HoldSdlWindow(hwnd);
        if (window_)
            SetWindowFullscreen(hwnd, !params_.Windowed);
        else {
            window_ = SDL_CreateWindow("thv", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       int(std::max(1u, params_.BackBufferWidth)),
                                       int(std::max(1u, params_.BackBufferHeight)), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            ownWindow_ = true;
        }
        if (!window_)
            return D3DERR_NOTAVAILABLE;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        context_ = SDL_GL_CreateContext(window_);
        if (!context_ || !gl_.LoadAll())
            return D3DERR_NOTAVAILABLE;
        platform::KeepLoadedLibraries();
        MakeCurrent();
        if (gl_.ClipControl)
            gl_.ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        if (gl_.ProvokingVertex)
            gl_.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        glFrontFace(GL_CCW);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        const GLubyte white[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return Start();
    }

    void MakeCurrent()
    {
        if (window_ && context_ && SDL_GL_GetCurrentContext() != context_)
            SDL_GL_MakeCurrent(window_, context_);
    }

    // ------------------------------------------------------------ objects

    HRESULT OnCreateSwapChain() override
    {
        OnSurfaceCreated(backBuffer_);
        if (autoDepth_)
            OnSurfaceCreated(autoDepth_);
        return D3D_OK;
    }

    void OnBufferCreated(BufferData* b) override
    {
        MakeCurrent();
        GLenum target = b->vertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
        gl_.GenBuffers(1, &b->backendId);
        gl_.BindBuffer(target, b->backendId);
        // A dynamic buffer's contents are undefined until written, and every write is uploaded:
        // its storage is not filled with the zeros of the CPU copy.
        const bool dynamic = (b->usage & D3DUSAGE_DYNAMIC) != 0;
        gl_.BufferData(target, GLsizeiptr(b->bytes.size()), dynamic ? nullptr : b->bytes.data(),
                       dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        gl_.BindBuffer(target, 0);
    }

    void OnBufferUploaded(BufferData* b, UINT offset, UINT size) override
    {
        if (!b->backendId)
            return;
        MakeCurrent();
        GLenum target = b->vertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
        gl_.BindBuffer(target, b->backendId);
        if (b->lockFlags & D3DLOCK_DISCARD) // orphan the old storage, as a discard allows
            gl_.BufferData(target, GLsizeiptr(b->bytes.size()), nullptr, GL_DYNAMIC_DRAW);
        if (b->lockFlags & D3DLOCK_DISCARD)
            gl_.BufferSubData(target, 0, GLsizeiptr(b->bytes.size()), b->bytes.data());
        else
            gl_.BufferSubData(target, GLintptr(offset), GLsizeiptr(size), b->bytes.data() + offset);
        gl_.BindBuffer(target, 0);
    }

    void OnBufferDestroyed(BufferData* b) override
    {
        if (b->backendId) {
            MakeCurrent();
            gl_.DeleteBuffers(1, &b->backendId);
            b->backendId = 0;
        }
    }

    void OnTextureCreated(Texture* t) override
    {
        MakeCurrent();
        PixelTransfer px;
        if (!TransferOf(t->format, &px))
            return;
        // Its storage comes with its first upload, target or sampling (TextureStorage): some
        // textures wait long for their first use (a font's glyphs, the capture's target).
        glGenTextures(1, &t->backendId);
    }

    // The texture's name, its storage made (zero-filled by the driver, as at creation) on first need.
    GLuint TextureStorage(Texture* t)
    {
        if (!t->backendId || textureStorage_.count(t))
            return t->backendId;
        MakeCurrent();
        PixelTransfer px;
        TransferOf(t->format, &px); // a texture gets a name only with a transfer
        glBindTexture(GL_TEXTURE_2D, t->backendId);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t->levels.size()) - 1);
        for (Surface* s : t->levels)
            glTexImage2D(GL_TEXTURE_2D, GLint(s->level), px.internal, GLsizei(s->width), GLsizei(s->height), 0,
                         px.format, px.type, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        textureStorage_.insert(t);
        for (Surface* s : t->levels)
            uniform_.erase(s);
        return t->backendId;
    }

    void OnTextureDestroyed(Texture* t) override
    {
        MakeCurrent();
        ForgetBoundTarget(); // GL may hand the names out again
        for (Surface* s : t->levels)
            if (s->backendExtra) {
                gl_.DeleteFramebuffers(1, &s->backendExtra);
                s->backendExtra = 0;
            }
        textureStorage_.erase(t);
        for (Surface* s : t->levels)
            uniform_.erase(s);
        if (t->backendId) {
            glDeleteTextures(1, &t->backendId);
            t->backendId = 0;
        }
    }

    void OnSurfaceCreated(Surface* s) override
    {
        uniform_.erase(s);
        MakeCurrent();
        if (s->IsDepth()) {
            // Its storage comes with the first clear or draw that uses it (DepthFor).
            gl_.GenRenderbuffers(1, &s->backendId);
            return;
        }
        PixelTransfer px;
        if (!TransferOf(s->format, &px))
            return;
        glGenTextures(1, &s->backendId);
        glBindTexture(GL_TEXTURE_2D, s->backendId);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, px.internal, GLsizei(s->width), GLsizei(s->height), 0, px.format, px.type,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    void OnSurfaceDestroyed(Surface* s) override
    {
        uniform_.erase(s);
        if (s->container)
            return;
        MakeCurrent();
        ForgetBoundTarget();
        if (s->backendExtra) {
            gl_.DeleteFramebuffers(1, &s->backendExtra);
            s->backendExtra = 0;
        }
        if (s->IsDepth())
            depthStorage_.erase(s);
        if (s->backendId) {
            if (s->IsDepth())
                gl_.DeleteRenderbuffers(1, &s->backendId);
            else
                glDeleteTextures(1, &s->backendId);
            s->backendId = 0;
        }
    }

    // The GL texture and level that hold a colour surface's pixels (0 for CPU-only surfaces).
    GLuint TextureName(Surface* s, GLint* level)
    {
        *level = s->container ? GLint(s->level) : 0;
        return s->container ? TextureStorage(s->container) : s->backendId;
    }

    void OnSurfaceUploaded(Surface* s) override
    {
        uniform_.erase(s);
        GLint level;
        GLuint name = TextureName(s, &level);
        PixelTransfer px;
        if (!name || s->bytes.empty() || !TransferOf(s->format, &px))
            return;
        MakeCurrent();
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(s->pitch / D3DFormatBytes(s->format)));
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, GLsizei(s->width), GLsizei(s->height), px.format, px.type,
                        s->bytes.data());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // The framebuffer whose colour attachment is the surface.
    GLuint FramebufferOf(Surface* s)
    {
        if (s->backendExtra)
            return s->backendExtra;
        GLint level;
        GLuint name = TextureName(s, &level);
        if (!name)
            return 0;
        gl_.GenFramebuffers(1, &s->backendExtra);
        ForgetBoundTarget();
        gl_.BindFramebuffer(GL_FRAMEBUFFER, s->backendExtra);
        gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
        return s->backendExtra;
    }

    void OnSurfaceReadBack(Surface* s) override
    {
        PixelTransfer px;
        if (!TransferOf(s->format, &px))
            return;
        MakeCurrent();
        GLuint fb = FramebufferOf(s);
        if (!fb || s->bytes.empty()) // the callers make the CPU copy first
            return;
        ForgetBoundTarget();
        gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(s->pitch / D3DFormatBytes(s->format)));
        glReadPixels(0, 0, GLsizei(s->width), GLsizei(s->height), px.format, px.type, s->bytes.data());
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        if (s->format == D3DFMT_X8R8G8B8) // the unused byte reads as opaque
            for (UINT y = 0; y < s->height; ++y)
                for (UINT x = 0; x < s->width; ++x)
                    s->bytes[size_t(y) * s->pitch + x * 4 + 3] = 0xFF;
    }

    HRESULT OnCopyRects(Surface* src, const RECT* rects, UINT count, Surface* dst, const POINT* points) override
    {
        uniform_.erase(dst);
        if (!(src->IsRenderTarget() && dst->IsRenderTarget()))
            return BaseDevice::OnCopyRects(src, rects, count, dst, points);
        MakeCurrent();
        RECT whole{0, 0, LONG(src->width), LONG(src->height)};
        if (!rects) {
            rects = &whole;
            count = 1;
        }
        GLuint from = FramebufferOf(src), to = FramebufferOf(dst);
        if (!from || !to)
            return D3DERR_INVALIDCALL;
        BindForBlit(from, to);
        for (UINT i = 0; i < count; ++i) {
            RECT r = rects[i];
            POINT p = points ? points[i] : POINT{r.left, r.top};
            gl_.BlitFramebuffer(r.left, r.top, r.right, r.bottom, p.x, p.y, p.x + (r.right - r.left),
                                p.y + (r.bottom - r.top), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return D3D_OK;
    }

    // ------------------------------------------------------------ targets, clear, present

    // Every draw and clear binds the target; rebinding, reattaching and rechecking the same pair
    // each time makes the driver revalidate its framebuffer for nothing.
    bool BindTarget(bool usesDepth)
    {
        MakeCurrent();
        GLuint fb = FramebufferOf(target_);
        if (!fb)
            return false;
        const GLuint depth = DepthFor(usesDepth);
        if (bound_.valid && bound_.framebuffer == fb && bound_.depth == depth)
            return bound_.complete;
        gl_.BindFramebuffer(GL_FRAMEBUFFER, fb);
        gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        bound_ = {true, fb, depth, gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE};
        return bound_.complete;
    }

    // The depth buffer to attach. Many targets are only drawn in 2D (the whole front end): their
    // depth buffer gets its storage, zero-filled as at creation, only when a clear or draw first
    // tests or writes depth or stencil; until then nothing could tell it apart from none.
    GLuint DepthFor(bool uses)
    {
        if (!depth_ || !depth_->backendId)
            return 0;
        if (!depthStorage_.count(depth_)) {
            if (!uses)
                return 0;
            gl_.BindRenderbuffer(GL_RENDERBUFFER, depth_->backendId);
            gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(depth_->width),
                                    GLsizei(depth_->height));
            gl_.BindRenderbuffer(GL_RENDERBUFFER, 0);
            depthStorage_.insert(depth_);
        }
        return depth_->backendId;
    }

    // Called wherever a framebuffer binding or a framebuffer's attachments may change.
    void ForgetBoundTarget() { bound_.valid = false; }

    HRESULT OnClear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR c, float z, DWORD stencil) override
    {
        if (!BindTarget((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0))
            return D3DERR_INVALIDCALL;
        GLbitfield mask = 0;
        if (flags & D3DCLEAR_TARGET) {
            mask |= GL_COLOR_BUFFER_BIT;
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                         (c >> 24) / 255.0f);
            // Without rectangles the viewport is cleared.
            const D3DVIEWPORT8& v = state_.viewport;
            if (count == 0)
                Know(target_, c, RECT{LONG(v.X), LONG(v.Y), LONG(v.X + v.Width), LONG(v.Y + v.Height)});
            else
                uniform_.erase(target_);
        }
        if (flags & D3DCLEAR_ZBUFFER) {
            mask |= GL_DEPTH_BUFFER_BIT;
            glDepthMask(GL_TRUE);
            glClearDepth(z);
        }
        if (flags & D3DCLEAR_STENCIL) {
            mask |= GL_STENCIL_BUFFER_BIT;
            glStencilMask(0xFFFFFFFFu);
            glClearStencil(GLint(stencil));
        }
        const D3DVIEWPORT8& v = state_.viewport;
        RECT view{LONG(v.X), LONG(v.Y), LONG(v.X + v.Width), LONG(v.Y + v.Height)};
        RECT whole = view;
        if (count == 0) {
            rects = &whole;
            count = 1;
        }
        glEnable(GL_SCISSOR_TEST);
        for (DWORD i = 0; i < count; ++i) {
            RECT r{std::max(rects[i].left, view.left), std::max(rects[i].top, view.top),
                   std::min(rects[i].right, view.right), std::min(rects[i].bottom, view.bottom)};
            if (r.left >= r.right || r.top >= r.bottom)
                continue;
            GLbitfield rest = mask;
            if ((mask & GL_COLOR_BUFFER_BIT) && ClearTargetPart(r, c))
                rest &= ~GLbitfield(GL_COLOR_BUFFER_BIT);
            if (!rest)
                continue;
            glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
            glClear(rest);
        }
        glDisable(GL_SCISSOR_TEST);
        return D3D_OK;
    }

    // A clear of part of the target is a drawn quad to the driver (a shader built for it the
    // first time); the texture's own clear fills the same pixels without one. False when the
    // whole target is meant (a plain clear is quicker) or the target cannot be cleared so.
    bool ClearTargetPart(const RECT& r, D3DCOLOR colour)
    {
        if (!gl_.ClearTexSubImage || (target_->format != D3DFMT_X8R8G8B8 && target_->format != D3DFMT_A8R8G8B8))
            return false;
        const LONG w = LONG(target_->width), h = LONG(target_->height);
        const RECT in{std::max(r.left, LONG(0)), std::max(r.top, LONG(0)), std::min(r.right, w), std::min(r.bottom, h)};
        if (in.left == 0 && in.top == 0 && in.right == w && in.bottom == h)
            return false;
        GLint level;
        const GLuint name = TextureName(target_, &level);
        if (!name)
            return false;
        // 0xAARRGGBB in memory is B, G, R, A.
        if (in.left < in.right && in.top < in.bottom)
            gl_.ClearTexSubImage(name, level, in.left, in.top, 0, in.right - in.left, in.bottom - in.top, 1, GL_BGRA,
                                 GL_UNSIGNED_BYTE, &colour);
        return true;
    }

    HRESULT OnPresent() override
    {
        MakeCurrent();
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        const PictureRect picture = FitPicture(w, h);
        auto known = uniform_.find(backBuffer_);
        if (known != uniform_.end() && Holds(known->second, backBuffer_))
            ClearWindow(known->second.colour, w, h, picture);
        else
            DrawBackBufferToWindow(w, h, picture);
        SDL_GL_SwapWindow(window_);
        return D3D_OK;
    }

    // Where the back buffer shows in a window of w x h (GL rows from the bottom): the largest
    // rectangle of its shape, centred, so full screen on a wide screen or a window the user gave
    // another shape shows black bars and never a stretched picture.
    struct PictureRect {
        int x, y, w, h;
    };
    PictureRect FitPicture(int w, int h) const
    {
        const long long bw = backBuffer_ ? backBuffer_->width : 0, bh = backBuffer_ ? backBuffer_->height : 0;
        if (bw <= 0 || bh <= 0 || w <= 0 || h <= 0)
            return {0, 0, w, h};
        if (w * bh > h * bw) {
            const int fitted = static_cast<int>(h * bw / bh);
            return {(w - fitted) / 2, 0, fitted, h};
        }
        const int fitted = static_cast<int>(w * bh / bw);
        return {0, (h - fitted) / 2, w, fitted};
    }

    // Black over the window where bars show beside the picture.
    void ClearBars(int w, int h, const PictureRect& picture)
    {
        if (picture.w == w && picture.h == h)
            return;
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // A back buffer of one colour shows as that colour over the whole window, as its quad would
    // (the texture times white, unblended), without a draw: a first frame of one colour needs no
    // program of the driver's.
    void ClearWindow(D3DCOLOR c, int w, int h, const PictureRect& picture)
    {
        if (w <= 0 || h <= 0)
            return;
        ForgetBoundTarget();
        gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
        ClearBars(w, h, picture);
        glDisable(GL_SCISSOR_TEST);
        if (picture.w != w || picture.h != h) {
            glScissor(picture.x, picture.y, picture.w, picture.h);
            glEnable(GL_SCISSOR_TEST);
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                     (c >> 24) / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }

    // The back buffer reaches the window upside down (GL's rows count from the bottom) as a
    // textured quad laid out as screen-space draws are: the driver turns such a draw into
    // programs it already has, where a flipping blit builds programs of its own on the first
    // present. Every draw sets all the state it uses again; only the bound target is forgotten.
    void DrawBackBufferToWindow(int w, int h, const PictureRect& picture)
    {
        GLint level;
        const GLuint texture = TextureName(backBuffer_, &level);
        if (!texture || w <= 0 || h <= 0)
            return;
        ForgetBoundTarget();
        gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
        ClearBars(w, h, picture);
        glViewport(picture.x, picture.y, picture.w, picture.h);
        glDepthRange(0.0, 1.0);
        for (GLenum cap : {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_BLEND, GL_STENCIL_TEST, GL_FOG,
                           GL_LIGHTING, GL_CULL_FACE})
            glDisable(cap);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glShadeModel(GL_SMOOTH);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for (DWORD i = kTextureStageCount; i-- > 1;) {
            gl_.ActiveTexture(GL_TEXTURE0 + i);
            glDisable(GL_TEXTURE_2D);
            gl_.ClientActiveTexture(GL_TEXTURE0 + i);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        gl_.ActiveTexture(GL_TEXTURE0);
        gl_.ClientActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Texel for pixel at the same size; a window of another size is filtered, as a stretch is.
        const bool same = UINT(picture.w) == backBuffer_->width && UINT(picture.h) == backBuffer_->height;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, same ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, same ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The texture times white vertices, as a screen-space draw's stage would.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        for (GLenum combine : {GL_COMBINE_RGB, GL_COMBINE_ALPHA})
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
        glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1.0f);
        for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
            glDisable(gen);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        // A screen-space vertex (position, rhw, diffuse, one texture coordinate pair); positions
        // go in clip space, apart, as the screen-space draws hand them over.
        struct Vertex {
            float x, y, z, rhw;
            DWORD diffuse;
            float u, v;
        };
        const Vertex corners[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 1}, {0, 0, 0, 1, 0xFFFFFFFFu, 1, 1},
                                   {0, 0, 0, 1, 0xFFFFFFFFu, 0, 0}, {0, 0, 0, 1, 0xFFFFFFFFu, 1, 0}};
        const float clip[16] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
        gl_.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(4, GL_FLOAT, 0, clip);
        glDisableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex), &corners[0].diffuse);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &corners[0].u);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // ------------------------------------------------------------ drawing

    // The one material colour that follows the vertex colour, as Direct3D's material sources say:
    // a source of COLOR1 takes the vertex's diffuse colour when there is one (else the material
    // keeps it). GL follows one target at a time; ambient and diffuse together are one target.
    static GLenum ColorMaterialTarget(const std::array<DWORD, kRenderStateCount>& rs, bool hasDiffuse)
    {
        if (!rs[D3DRS_COLORVERTEX] || !hasDiffuse)
            return GL_NONE;
        const bool diffuse = rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
        const bool ambient = rs[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
        if (diffuse)
            return ambient ? GL_AMBIENT_AND_DIFFUSE : GL_DIFFUSE;
        if (ambient)
            return GL_AMBIENT;
        if (rs[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1)
            return GL_EMISSION;
        return GL_NONE;
    }

    void ApplyRenderStates(bool rhw, bool hasNormal, bool hasDiffuse)
    {
        const auto& rs = state_.renderStates;
        DWORD cull = rs[D3DRS_CULLMODE];
        if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
            glEnable(GL_CULL_FACE);
            glCullFace(cull == D3DCULL_CW ? GL_FRONT : GL_BACK);
        } else
            glDisable(GL_CULL_FACE);
        if (depth_ && rs[D3DRS_ZENABLE] != D3DZB_FALSE) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(CompareOf(rs[D3DRS_ZFUNC]));
        } else
            glDisable(GL_DEPTH_TEST);
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        if (rs[D3DRS_ALPHATESTENABLE]) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(CompareOf(rs[D3DRS_ALPHAFUNC]), float(rs[D3DRS_ALPHAREF] & 0xFF) / 255.f);
        } else
            glDisable(GL_ALPHA_TEST);
        if (rs[D3DRS_ALPHABLENDENABLE]) {
            glEnable(GL_BLEND);
            glBlendFunc(BlendOf(rs[D3DRS_SRCBLEND]), BlendOf(rs[D3DRS_DESTBLEND]));
        } else
            glDisable(GL_BLEND);
        DWORD cw = rs[D3DRS_COLORWRITEENABLE];
        glColorMask(cw & 1, (cw >> 1) & 1, (cw >> 2) & 1, (cw >> 3) & 1);
        glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
        glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                         : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                                   : GL_FILL);
        if (depth_ && rs[D3DRS_STENCILENABLE]) {
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(CompareOf(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
            glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
        } else
            glDisable(GL_STENCIL_TEST);
        bool fog = rs[D3DRS_FOGENABLE] && !rhw &&
                   (rs[D3DRS_FOGTABLEMODE] == D3DFOG_LINEAR || rs[D3DRS_FOGVERTEXMODE] == D3DFOG_LINEAR);
        if (fog) {
            DWORD c = rs[D3DRS_FOGCOLOR];
            const GLfloat colour[4] = {((c >> 16) & 0xFF) / 255.f, ((c >> 8) & 0xFF) / 255.f, (c & 0xFF) / 255.f,
                                       1.0f};
            glEnable(GL_FOG);
            glFogi(GL_FOG_MODE, GL_LINEAR);
            glFogf(GL_FOG_START, D2F(rs[D3DRS_FOGSTART]));
            glFogf(GL_FOG_END, D2F(rs[D3DRS_FOGEND]));
            glFogfv(GL_FOG_COLOR, colour);
        } else
            glDisable(GL_FOG);
        DWORD amb = rs[D3DRS_AMBIENT];
        const GLfloat ambient[4] = {((amb >> 16) & 0xFF) / 255.f, ((amb >> 8) & 0xFF) / 255.f, (amb & 0xFF) / 255.f,
                                    (amb >> 24) / 255.f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        if (rs[D3DRS_LIGHTING] && !rhw) {
            glEnable(GL_LIGHTING);
            // Without normals only the ambient and emissive terms remain, as in Direct3D.
            if (!hasNormal)
                glNormal3f(0.0f, 0.0f, 0.0f);
            const D3DMATERIAL8& m = state_.material;
            const GLfloat noSpecular[4] = {0, 0, 0, 0};
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, rs[D3DRS_SPECULARENABLE] ? &m.Specular.r : noSpecular);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.Power, 0.0f, 128.0f));
            // Mended: the ambient (or emissive) source was ignored unless the diffuse one was the
            // vertex colour too, so models lit by their vertex colour as ambient drew black.
            const GLenum follow = ColorMaterialTarget(rs, hasDiffuse);
            if (follow != GL_NONE) {
                glColorMaterial(GL_FRONT_AND_BACK, follow);
                glEnable(GL_COLOR_MATERIAL);
            } else
                glDisable(GL_COLOR_MATERIAL);
            // Lights are given in world space: place them with the view matrix loaded.
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(&state_.transforms[D3DTS_VIEW]._11);
            GLenum n = GL_LIGHT0;
            for (auto& [index, light] : state_.lights) {
                auto en = state_.lightEnabled.find(index);
                if (en == state_.lightEnabled.end() || !en->second || n > GL_LIGHT7)
                    continue;
                glEnable(n);
                glLightfv(n, GL_DIFFUSE, &light.Diffuse.r);
                glLightfv(n, GL_SPECULAR, &light.Specular.r);
                glLightfv(n, GL_AMBIENT, &light.Ambient.r);
                if (light.Type == D3DLIGHT_DIRECTIONAL) {
                    const GLfloat dir[4] = {-light.Direction.x, -light.Direction.y, -light.Direction.z, 0.0f};
                    glLightfv(n, GL_POSITION, dir);
                    glLightf(n, GL_SPOT_CUTOFF, 180.0f);
                } else {
                    const GLfloat pos[4] = {light.Position.x, light.Position.y, light.Position.z, 1.0f};
                    glLightfv(n, GL_POSITION, pos);
                    glLightf(n, GL_CONSTANT_ATTENUATION, light.Attenuation0);
                    glLightf(n, GL_LINEAR_ATTENUATION, light.Attenuation1);
                    glLightf(n, GL_QUADRATIC_ATTENUATION, light.Attenuation2);
                    glLightf(n, GL_SPOT_CUTOFF, 180.0f);
                }
                ++n;
            }
            for (; n <= GL_LIGHT7; ++n)
                glDisable(n);
        } else
            glDisable(GL_LIGHTING);
    }

    static GLenum SourceOf(DWORD arg, DWORD stage)
    {
        switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: return GL_PRIMARY_COLOR;
        case D3DTA_TEXTURE: return GL_TEXTURE;
        case D3DTA_TFACTOR: return GL_CONSTANT;
        case D3DTA_CURRENT: return stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
        default: return GL_PRIMARY_COLOR;
        }
    }

    static GLenum OperandOf(DWORD arg, bool alpha)
    {
        bool inverse = (arg & D3DTA_COMPLEMENT) != 0;
        if (alpha || (arg & D3DTA_ALPHAREPLICATE))
            return inverse ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
        return inverse ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    }

    // A stage without a texture samples the device's white one. Its colour, when it selects
    // another argument, is that argument times the white texel (the same value): untextured and
    // textured draws then hand the driver the same vertex data to pass on, and share the
    // program it builds for that, where a stage reading no texture would make it build another.
    void ApplyCombine(DWORD stage, bool alpha, bool white)
    {
        const auto& ts = state_.stageStates[stage];
        DWORD op = ts[alpha ? D3DTSS_ALPHAOP : D3DTSS_COLOROP];
        DWORD a1 = ts[alpha ? D3DTSS_ALPHAARG1 : D3DTSS_COLORARG1];
        DWORD a2 = ts[alpha ? D3DTSS_ALPHAARG2 : D3DTSS_COLORARG2];
        GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
        GLenum src0 = alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB, src1 = alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB;
        GLenum op0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB, op1 = alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB;
        GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
        GLenum mode = GL_MODULATE;
        float factor = 1.0f;
        DWORD first = a1, second = a2;
        switch (op) {
        case D3DTOP_DISABLE: // alpha stage off: pass the previous alpha on
            mode = GL_REPLACE;
            first = D3DTA_CURRENT;
            break;
        case D3DTOP_SELECTARG1:
        case D3DTOP_SELECTARG2:
            mode = GL_REPLACE;
            first = op == D3DTOP_SELECTARG1 ? a1 : a2;
            if (white && !alpha && (first & D3DTA_SELECTMASK) != D3DTA_TEXTURE) {
                mode = GL_MODULATE;
                second = D3DTA_TEXTURE;
            }
            break;
        case D3DTOP_MODULATE2X: factor = 2.0f; break;
        case D3DTOP_MODULATE4X: factor = 4.0f; break;
        case D3DTOP_ADD: mode = GL_ADD; break;
        case D3DTOP_ADDSIGNED: mode = GL_ADD_SIGNED; break;
        case D3DTOP_SUBTRACT: mode = GL_SUBTRACT; break;
        default: break;
        }
        glTexEnvi(GL_TEXTURE_ENV, combine, GLint(mode));
        glTexEnvi(GL_TEXTURE_ENV, src0, GLint(SourceOf(first, stage)));
        glTexEnvi(GL_TEXTURE_ENV, op0, GLint(OperandOf(first, alpha)));
        glTexEnvi(GL_TEXTURE_ENV, src1, GLint(SourceOf(second, stage)));
        glTexEnvi(GL_TEXTURE_ENV, op1, GLint(OperandOf(second, alpha)));
        glTexEnvf(GL_TEXTURE_ENV, scale, factor);
    }

    void ApplyStages()
    {
        DWORD tf = state_.renderStates[D3DRS_TEXTUREFACTOR];
        const GLfloat factor[4] = {((tf >> 16) & 0xFF) / 255.f, ((tf >> 8) & 0xFF) / 255.f, (tf & 0xFF) / 255.f,
                                   (tf >> 24) / 255.f};
        bool ended = false;
        for (DWORD i = 0; i < kTextureStageCount; ++i) {
            gl_.ActiveTexture(GL_TEXTURE0 + i);
            const auto& ts = state_.stageStates[i];
            if (ended || ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
                ended = true;
                glDisable(GL_TEXTURE_2D);
                continue;
            }
            auto* t = state_.textures[i] ? static_cast<Texture*>(static_cast<IDirect3DTexture8*>(state_.textures[i]))
                                         : nullptr;
            bool useTexture = t && t->backendId;
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, useTexture ? TextureStorage(t) : white_);
            if (useTexture) {
                bool mip = ts[D3DTSS_MIPFILTER] != D3DTEXF_NONE && t->levels.size() > 1;
                bool minLinear = ts[D3DTSS_MINFILTER] != D3DTEXF_POINT && ts[D3DTSS_MINFILTER] != D3DTEXF_NONE;
                bool mipLinear = ts[D3DTSS_MIPFILTER] == D3DTEXF_LINEAR;
                GLint minFilter = !mip ? (minLinear ? GL_LINEAR : GL_NEAREST)
                                       : (minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                                    : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                                ts[D3DTSS_MAGFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mip ? GLint(t->levels.size()) - 1 : 0);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, AddressOf(ts[D3DTSS_ADDRESSU]));
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, AddressOf(ts[D3DTSS_ADDRESSV]));
            }
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
            ApplyCombine(i, false, !useTexture);
            ApplyCombine(i, true, !useTexture);
            // Camera-space texture coordinates: eye-linear generation.
            DWORD tci = ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
            if (tci == D3DTSS_TCI_CAMERASPACEPOSITION) {
                glMatrixMode(GL_MODELVIEW);
                glLoadIdentity();
                const GLfloat planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
                GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
                GLenum enables[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
                for (int c = 0; c < 4; ++c) {
                    glTexGeni(coords[c], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
                    glTexGenfv(coords[c], GL_EYE_PLANE, planes[c]);
                    glEnable(enables[c]);
                }
            } else {
                glDisable(GL_TEXTURE_GEN_S);
                glDisable(GL_TEXTURE_GEN_T);
                glDisable(GL_TEXTURE_GEN_R);
                glDisable(GL_TEXTURE_GEN_Q);
            }
            glMatrixMode(GL_TEXTURE);
            if (ts[D3DTSS_TEXTURETRANSFORMFLAGS] != D3DTTFF_DISABLE)
                glLoadMatrixf(&state_.transforms[D3DTS_TEXTURE0 + i]._11);
            else
                glLoadIdentity();
        }
        gl_.ActiveTexture(GL_TEXTURE0);
    }

    void SetAttributes(const VertexLayout& l, const BYTE* base, UINT stride, bool positions)
    {
        if (positions)
            glVertexPointer(3, GL_FLOAT, GLsizei(stride), base);
        if (l.normal >= 0) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, GLsizei(stride), base + l.normal);
        } else
            glDisableClientState(GL_NORMAL_ARRAY);
        if (l.diffuse >= 0) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), base + l.diffuse);
        } else {
            glDisableClientState(GL_COLOR_ARRAY);
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        }
        for (DWORD i = 0; i < kTextureStageCount; ++i) {
            gl_.ClientActiveTexture(GL_TEXTURE0 + i);
            int set = int(state_.stageStates[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF);
            if (set < l.texCount) {
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(l.texSize[set], GL_FLOAT, GLsizei(stride), base + l.tex[set]);
            } else
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        gl_.ClientActiveTexture(GL_TEXTURE0);
    }

    // A screen-space quad over the whole target whose texels land one for one on its pixels,
    // white, opaque, unblended and untested, only copies its texture (the full-screen scene copy).
    // The driver shades every pixel of such a draw; a framebuffer copy of the same format moves
    // the bytes as they are.
    bool CopiesTexelForPixel(const DrawCall& c, const VertexLayout& l) const
    {
        const auto& rs = state_.renderStates;
        const auto& t0 = state_.stageStates[0];
        if (c.type != D3DPT_TRIANGLESTRIP || c.vertexCount != 4 || c.indices || c.vertexBuffer || l.diffuse < 0 ||
            l.texCount < 1 || l.texSize[0] != 2 || t0[D3DTSS_TEXCOORDINDEX] != 0 ||
            t0[D3DTSS_TEXTURETRANSFORMFLAGS] != D3DTTFF_DISABLE ||
            state_.stageStates[1][D3DTSS_COLOROP] != D3DTOP_DISABLE || !state_.textures[0])
            return false;
        auto* t = static_cast<Texture*>(static_cast<IDirect3DTexture8*>(state_.textures[0]));
        if (!t->backendId || t->levels.size() != 1 || t->format != target_->format || t->levels[0] == target_ ||
            !t->levels[0]->IsRenderTarget())
            return false;
        const bool opaque = t->format == D3DFMT_X8R8G8B8 || t->format == D3DFMT_R5G6B5 || t->format == D3DFMT_X1R5G5B5;
        const DWORD func = rs[D3DRS_ALPHAFUNC], ref = rs[D3DRS_ALPHAREF] & 0xFF;
        const bool passes =
            !rs[D3DRS_ALPHATESTENABLE] ||
            (opaque && (func == D3DCMP_ALWAYS || func == D3DCMP_GREATEREQUAL ||
                        (func == D3DCMP_NOTEQUAL && ref != 0xFF) || (func == D3DCMP_GREATER && ref != 0xFF)));
        const bool depthFree =
            !depth_ || (rs[D3DRS_ZENABLE] == D3DZB_FALSE && !rs[D3DRS_ZWRITEENABLE] && !rs[D3DRS_STENCILENABLE]);
        if (!passes || !depthFree || rs[D3DRS_ALPHABLENDENABLE] || (rs[D3DRS_COLORWRITEENABLE] & 0xF) != 0xF ||
            rs[D3DRS_CULLMODE] != D3DCULL_NONE || rs[D3DRS_FILLMODE] != D3DFILL_SOLID)
            return false;
        // The texture times the white vertices, or the texture alone, in colour and alpha.
        for (auto [op, a1, a2] : {std::array{t0[D3DTSS_COLOROP], t0[D3DTSS_COLORARG1], t0[D3DTSS_COLORARG2]},
                                  std::array{t0[D3DTSS_ALPHAOP], t0[D3DTSS_ALPHAARG1], t0[D3DTSS_ALPHAARG2]}}) {
            const bool modulate =
                op == D3DTOP_MODULATE && ((a1 == D3DTA_TEXTURE && (a2 == D3DTA_DIFFUSE || a2 == D3DTA_CURRENT)) ||
                                          (a2 == D3DTA_TEXTURE && (a1 == D3DTA_DIFFUSE || a1 == D3DTA_CURRENT)));
            const bool select =
                (op == D3DTOP_SELECTARG1 && a1 == D3DTA_TEXTURE) || (op == D3DTOP_SELECTARG2 && a2 == D3DTA_TEXTURE);
            if (!modulate && !select)
                return false;
        }
        const D3DVIEWPORT8& v = state_.viewport;
        const UINT w = target_->width, h = target_->height;
        if (v.X != 0 || v.Y != 0 || v.Width != w || v.Height != h)
            return false;
        // Strip order top-left, top-right, bottom-left, bottom-right; edges half a pixel up and left.
        const float x[2] = {-0.5f, float(w) - 0.5f}, y[2] = {-0.5f, float(h) - 0.5f};
        const float u[2] = {0.0f, float(w) / float(t->levels[0]->width)},
                    tv[2] = {0.0f, float(h) / float(t->levels[0]->height)};
        for (int i = 0; i < 4; ++i) {
            const BYTE* vertex = c.vertices + size_t(c.startVertex + i) * c.stride;
            float p[4], uv[2];
            DWORD colour;
            std::memcpy(p, vertex, 16);
            std::memcpy(&colour, vertex + l.diffuse, 4);
            std::memcpy(uv, vertex + l.tex[0], 8);
            if (p[0] != x[i & 1] || p[1] != y[i >> 1] || p[3] != 1.0f || p[2] < 0.0f || p[2] > 1.0f ||
                colour != 0xFFFFFFFFu || uv[0] != u[i & 1] || uv[1] != tv[i >> 1])
                return false;
        }
        return true;
    }

    // One framebuffer read into another; the next draw binds its target again.
    void BindForBlit(GLuint from, GLuint to)
    {
        ForgetBoundTarget();
        gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, from);
        gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
        glDisable(GL_SCISSOR_TEST);
    }

    // The texture of stage 0 into the top-left corner of the target.
    bool CopyStageTexture()
    {
        auto* t = static_cast<Texture*>(static_cast<IDirect3DTexture8*>(state_.textures[0]));
        const GLuint from = FramebufferOf(t->levels[0]), to = FramebufferOf(target_);
        if (!from || !to)
            return false;
        BindForBlit(from, to);
        const GLint w = GLint(target_->width), h = GLint(target_->height);
        gl_.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
        // The target's pixels are the source's pixels of the same place.
        auto known = uniform_.find(t->levels[0]);
        if (known != uniform_.end())
            Know(target_, known->second.colour, known->second.rect);
        else
            uniform_.erase(target_);
        return true;
    }

    // ------------------------------------------------------------ draws of one colour

    // A rectangle of a colour surface known to hold one colour (0xAARRGGBB as sampled).
    struct Known {
        D3DCOLOR colour;
        RECT rect;
    };

    static bool Holds(const Known& k, const Surface* s)
    {
        return k.rect.left <= 0 && k.rect.top <= 0 && k.rect.right >= LONG(s->width) && k.rect.bottom >= LONG(s->height);
    }

    // Only 32-bit colour is known exactly: a clear stores the bytes a draw would.
    void Know(const Surface* s, D3DCOLOR c, RECT r)
    {
        r = {std::max(r.left, LONG(0)), std::max(r.top, LONG(0)), std::min(r.right, LONG(s->width)),
             std::min(r.bottom, LONG(s->height))};
        if (r.left >= r.right || r.top >= r.bottom ||
            (s->format != D3DFMT_A8R8G8B8 && s->format != D3DFMT_X8R8G8B8))
            uniform_.erase(s);
        else // the unused byte of X8R8G8B8 samples as opaque
            uniform_[s] = {s->format == D3DFMT_X8R8G8B8 ? c | 0xFF000000u : c, r};
    }

    enum class Effect { Draws, Keeps, Fills };

    // One byte of a texture stage's argument; false for what is not known here.
    static bool ArgByte(DWORD arg, int shift, DWORD diffuse, const DWORD* texel, DWORD factor, DWORD& out)
    {
        switch (arg) {
        case D3DTA_DIFFUSE:
        case D3DTA_CURRENT: out = (diffuse >> shift) & 0xFF; return true; // stage 0: the vertex colour
        case D3DTA_TFACTOR: out = (factor >> shift) & 0xFF; return true;
        case D3DTA_TEXTURE:
            if (!texel)
                return false;
            out = (*texel >> shift) & 0xFF;
            return true;
        default: return false; // specular, complemented or replicated arguments
        }
    }

    // One byte of stage 0's result, for the operations whose 8-bit result every driver gets
    // exactly (a product only by 0 or 1).
    static bool StageByte(DWORD op, DWORD a1, DWORD a2, int shift, DWORD diffuse, const DWORD* texel, DWORD factor,
                          DWORD& out)
    {
        DWORD x = 0, y = 0;
        switch (op) {
        case D3DTOP_SELECTARG1: return ArgByte(a1, shift, diffuse, texel, factor, out);
        case D3DTOP_SELECTARG2: return ArgByte(a2, shift, diffuse, texel, factor, out);
        case D3DTOP_MODULATE:
        case D3DTOP_ADD:
        case D3DTOP_SUBTRACT: {
            const bool hasX = ArgByte(a1, shift, diffuse, texel, factor, x);
            const bool hasY = ArgByte(a2, shift, diffuse, texel, factor, y);
            // Nothing times zero is zero, whatever the texture holds.
            if (op == D3DTOP_MODULATE && ((hasX && x == 0) || (hasY && y == 0))) {
                out = 0;
                return true;
            }
            if (!hasX || !hasY)
                return false;
            if (op == D3DTOP_ADD)
                out = std::min<DWORD>(x + y, 0xFF);
            else if (op == D3DTOP_SUBTRACT)
                out = x > y ? x - y : 0;
            else if (x == 0 || y == 0)
                out = 0;
            else if (x == 0xFF || y == 0xFF)
                out = x == 0xFF ? y : x;
            else
                return false;
            return true;
        }
        default: return false;
        }
    }

    // The draw's two triangles as an axis-aligned rectangle of screen space (x0, y0, x1, y1) with
    // the corner vertices at its ends; false for any other shape.
    static bool RectangleOf(const DrawCall& c, const BYTE* first, float box[4], int corner[4])
    {
        static const int list[2][3] = {{0, 1, 2}, {3, 4, 5}}, strip[2][3] = {{0, 1, 2}, {1, 2, 3}};
        const int(*tri)[3] = nullptr;
        if (c.type == D3DPT_TRIANGLELIST && c.vertexCount == 6)
            tri = list;
        else if (c.type == D3DPT_TRIANGLESTRIP && c.vertexCount == 4)
            tri = strip;
        else
            return false;
        float x[6] = {}, y[6] = {}, rhw = 0.0f;
        for (UINT i = 0; i < c.vertexCount; ++i) {
            float p[4];
            std::memcpy(p, first + size_t(i) * c.stride, 16);
            // In front of the eye, inside the depth range, nowhere near where clipping loses
            // precision, and one rhw (so that attributes go linearly over the screen).
            if (!(p[3] > 0.0f && p[3] < 1e6f) || (i > 0 && p[3] != rhw) || !(p[2] >= 0.0f && p[2] <= 1.0f) ||
                !(std::fabs(p[0]) < 65536.0f) || !(std::fabs(p[1]) < 65536.0f))
                return false;
            rhw = p[3];
            x[i] = p[0];
            y[i] = p[1];
        }
        box[0] = *std::min_element(x, x + c.vertexCount);
        box[2] = *std::max_element(x, x + c.vertexCount);
        box[1] = *std::min_element(y, y + c.vertexCount);
        box[3] = *std::max_element(y, y + c.vertexCount);
        if (!(box[0] < box[2] && box[1] < box[3]))
            return false;
        // Each triangle three corners of the rectangle; the corners they leave out opposite.
        int missing[2];
        for (int k = 0; k < 2; ++k) {
            int corners = 0;
            for (int v : tri[k]) {
                if ((x[v] != box[0] && x[v] != box[2]) || (y[v] != box[1] && y[v] != box[3]))
                    return false;
                const int n = (x[v] == box[2] ? 1 : 0) | (y[v] == box[3] ? 2 : 0);
                corners |= 1 << n;
                corner[n] = v;
            }
            if (__builtin_popcount(unsigned(corners)) != 3)
                return false;
            missing[k] = __builtin_ctz(unsigned(~corners & 0xF));
        }
        return (missing[0] ^ missing[1]) == 3;
    }

    // The pixel centres of the viewport the rectangle covers (screen pixel i has its centre at
    // i); false when it covers none. Edges within a quarter pixel of a centre count as unknown.
    bool CoveredPixels(const float box[4], LONG px[4]) const
    {
        const D3DVIEWPORT8& v = state_.viewport;
        const float q = 0.25f;
        px[0] = std::max(LONG(v.X), LONG(std::ceil(box[0] + q)));
        px[1] = std::max(LONG(v.Y), LONG(std::ceil(box[1] + q)));
        px[2] = std::min(LONG(v.X + v.Width) - 1, LONG(std::floor(box[2] - q)));
        px[3] = std::min(LONG(v.Y + v.Height) - 1, LONG(std::floor(box[3] - q)));
        px[2] = std::min(px[2], LONG(target_->width) - 1);
        px[3] = std::min(px[3], LONG(target_->height) - 1);
        return px[0] <= px[2] && px[1] <= px[3];
    }

    // The colour of stage 0's texture where the draw samples it, when every texel it can reach is
    // in a rectangle of one known colour: a rectangle drawn with texture coordinates that follow
    // its edges (coordinate set 0 as given, no transform), clamped, one level.
    bool SampledColour(const Texture* t, const DrawCall& c, const VertexLayout& l, const BYTE* first,
                       DWORD& texel) const
    {
        const auto& t0 = state_.stageStates[0];
        if (t->levels.size() != 1 || t0[D3DTSS_TEXCOORDINDEX] != 0 || l.texCount < 1 || l.texSize[0] != 2 ||
            t0[D3DTSS_TEXTURETRANSFORMFLAGS] != D3DTTFF_DISABLE || t0[D3DTSS_ADDRESSU] != D3DTADDRESS_CLAMP ||
            t0[D3DTSS_ADDRESSV] != D3DTADDRESS_CLAMP)
            return false;
        auto known = uniform_.find(t->levels[0]);
        float box[4];
        int corner[4];
        LONG px[4];
        if (known == uniform_.end() || !RectangleOf(c, first, box, corner) || !CoveredPixels(box, px))
            return false;
        float uv[4][2];
        for (int k = 0; k < 4; ++k)
            std::memcpy(uv[k], first + size_t(corner[k]) * c.stride + l.tex[0], 8);
        // u along x only, v along y only.
        if (uv[0][0] != uv[2][0] || uv[1][0] != uv[3][0] || uv[0][1] != uv[1][1] || uv[2][1] != uv[3][1])
            return false;
        // A corner that two vertices share has the same coordinates in both triangles.
        for (UINT i = 0; i < c.vertexCount; ++i) {
            float p[2], at[2];
            std::memcpy(p, first + size_t(i) * c.stride, 8);
            std::memcpy(at, first + size_t(i) * c.stride + l.tex[0], 8);
            const int n = (p[0] == box[2] ? 1 : 0) | (p[1] == box[3] ? 2 : 0);
            if (at[0] != uv[n][0] || at[1] != uv[n][1])
                return false;
        }
        const Surface* s = t->levels[0];
        const bool linear = t0[D3DTSS_MINFILTER] != D3DTEXF_POINT || t0[D3DTSS_MAGFILTER] != D3DTEXF_POINT;
        // The texels the extreme covered centres reach, with a margin for the driver's rounding.
        auto reach = [&](float a0, float a1, float e0, float e1, LONG p0, LONG p1, UINT size, LONG out[2]) {
            const float f0 = (float(p0) - e0) / (e1 - e0), f1 = (float(p1) - e0) / (e1 - e0);
            const float t0v = (a0 + (a1 - a0) * f0) * float(size), t1v = (a0 + (a1 - a0) * f1) * float(size);
            const float lo = std::min(t0v, t1v) - (linear ? 0.5f : 0.0f) - 0.01f;
            const float hi = std::max(t0v, t1v) - (linear ? 0.5f : 0.0f) + 0.01f;
            out[0] = std::clamp(LONG(std::floor(lo)), LONG(0), LONG(size) - 1);
            out[1] = std::clamp(LONG(std::floor(hi)) + (linear ? 1 : 0), LONG(0), LONG(size) - 1);
            return std::isfinite(lo) && std::isfinite(hi);
        };
        LONG tx[2], ty[2];
        if (!reach(uv[0][0], uv[1][0], box[0], box[2], px[0], px[2], s->width, tx) ||
            !reach(uv[0][1], uv[2][1], box[1], box[3], px[1], px[3], s->height, ty))
            return false;
        const RECT& r = known->second.rect;
        if (tx[0] < r.left || tx[1] >= r.right || ty[0] < r.top || ty[1] >= r.bottom)
            return false;
        texel = known->second.colour;
        return true;
    }

    static bool Compare(DWORD func, DWORD a, DWORD ref, bool& passes)
    {
        // The driver compares in floating point: equal values only where both are exact.
        if (a == ref && func != D3DCMP_NEVER && func != D3DCMP_ALWAYS && a != 0 && a != 0xFF)
            return false;
        switch (func) {
        case D3DCMP_NEVER: passes = false; return true;
        case D3DCMP_LESS: passes = a < ref; return true;
        case D3DCMP_EQUAL: passes = a == ref; return true;
        case D3DCMP_LESSEQUAL: passes = a <= ref; return true;
        case D3DCMP_GREATER: passes = a > ref; return true;
        case D3DCMP_NOTEQUAL: passes = a != ref; return true;
        case D3DCMP_GREATEREQUAL: passes = a >= ref; return true;
        case D3DCMP_ALWAYS: passes = true; return true;
        default: return false;
        }
    }

    // A screen-space draw whose every fragment has one colour either changes nothing (Keeps:
    // fully transparent, or failing its alpha test) or, as a rectangle over the whole viewport,
    // sets every pixel of it to that colour as a clear does (Fills: `fill`). Either needs no
    // program of the driver's, which builds one for each new combination of states the first
    // time it meets it (a first frame of one colour then needs none). Draws for everything
    // else, and for whatever is not known exactly.
    Effect OneColourEffect(const DrawCall& c, const VertexLayout& l, const BYTE* first, D3DCOLOR& fill) const
    {
        const auto& rs = state_.renderStates;
        const auto& t0 = state_.stageStates[0];
        if (!l.rhw || c.indices || c.vertexCount == 0 || c.vertexCount > 64 ||
            state_.stageStates[1][D3DTSS_COLOROP] != D3DTOP_DISABLE || t0[D3DTSS_COLOROP] == D3DTOP_DISABLE)
            return Effect::Draws;
        if (c.vertexBuffer &&
            size_t(c.vertexCount) * c.stride > c.vertexBuffer->bytes.size() - size_t(first - c.vertices))
            return Effect::Draws;
        DWORD diffuse = 0xFFFFFFFFu; // without vertex colours the draw is white
        if (l.diffuse >= 0) {
            std::memcpy(&diffuse, first + l.diffuse, 4);
            for (UINT i = 1; i < c.vertexCount; ++i) {
                DWORD d;
                std::memcpy(&d, first + size_t(i) * c.stride + l.diffuse, 4);
                if (d != diffuse)
                    return Effect::Draws;
            }
        }
        // The stage samples white without a texture of its own; an unknown texture is null here.
        DWORD texel = 0xFFFFFFFFu;
        const DWORD* known = &texel;
        auto* t = state_.textures[0] ? static_cast<Texture*>(static_cast<IDirect3DTexture8*>(state_.textures[0]))
                                     : nullptr;
        if (t && t->backendId && !SampledColour(t, c, l, first, texel))
            known = nullptr;
        const DWORD factor = rs[D3DRS_TEXTUREFACTOR];
        DWORD a = (diffuse >> 24) & 0xFF; // an alpha stage that is off passes the vertex alpha on
        if (t0[D3DTSS_ALPHAOP] != D3DTOP_DISABLE &&
            !StageByte(t0[D3DTSS_ALPHAOP], t0[D3DTSS_ALPHAARG1], t0[D3DTSS_ALPHAARG2], 24, diffuse, known, factor, a))
            return Effect::Draws;
        if (rs[D3DRS_ALPHATESTENABLE]) {
            bool passes = true;
            if (!Compare(rs[D3DRS_ALPHAFUNC], a, rs[D3DRS_ALPHAREF] & 0xFF, passes))
                return Effect::Draws;
            if (!passes) // no fragment survives to write colour, depth or stencil
                return Effect::Keeps;
        }
        const bool depthTest = depth_ && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
        const bool stencil = depth_ && rs[D3DRS_STENCILENABLE];
        const DWORD mask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
        bool keeps = mask == 0, replaces = false;
        if (mask == 0xF) {
            // The blend factors as exact 0 or 1 (for this alpha), else unknown (-1).
            auto factorOf = [a](DWORD b) {
                switch (b) {
                case D3DBLEND_ZERO: return 0;
                case D3DBLEND_ONE: return 1;
                case D3DBLEND_SRCALPHA: return a == 0 ? 0 : a == 0xFF ? 1 : -1;
                case D3DBLEND_INVSRCALPHA: return a == 0 ? 1 : a == 0xFF ? 0 : -1;
                default: return -1;
                }
            };
            const int src = rs[D3DRS_ALPHABLENDENABLE] ? factorOf(rs[D3DRS_SRCBLEND]) : 1;
            const int dst = rs[D3DRS_ALPHABLENDENABLE] ? factorOf(rs[D3DRS_DESTBLEND]) : 0;
            keeps = src == 0 && dst == 1;
            replaces = src == 1 && dst == 0;
        }
        if (keeps)
            return (depthTest && rs[D3DRS_ZWRITEENABLE]) || stencil ? Effect::Draws : Effect::Keeps;
        if (!replaces || depthTest || stencil || rs[D3DRS_CULLMODE] != D3DCULL_NONE ||
            rs[D3DRS_FILLMODE] != D3DFILL_SOLID ||
            (target_->format != D3DFMT_A8R8G8B8 && target_->format != D3DFMT_X8R8G8B8))
            return Effect::Draws;
        float box[4];
        int corner[4];
        const D3DVIEWPORT8& v = state_.viewport;
        const float q = 0.25f;
        if (!RectangleOf(c, first, box, corner) || box[0] > float(v.X) - q || box[1] > float(v.Y) - q ||
            box[2] < float(v.X + v.Width - 1) + q || box[3] < float(v.Y + v.Height - 1) + q)
            return Effect::Draws;
        DWORD colour = 0;
        for (int shift : {0, 8, 16}) {
            DWORD b;
            if (!StageByte(t0[D3DTSS_COLOROP], t0[D3DTSS_COLORARG1], t0[D3DTSS_COLORARG2], shift, diffuse, known,
                           factor, b))
                return Effect::Draws;
            colour |= b << shift;
        }
        fill = colour | a << 24;
        return Effect::Fills;
    }

    HRESULT OnDraw(const DrawCall& c) override
    {
        const auto& rs = state_.renderStates;
        if (!BindTarget(rs[D3DRS_ZENABLE] != D3DZB_FALSE || rs[D3DRS_STENCILENABLE]))
            return D3DERR_INVALIDCALL;
        VertexLayout l = LayoutOf(state_.vertexShader);
        D3DCOLOR fill = 0;
        switch (OneColourEffect(c, l, c.vertices + size_t(c.startVertex) * c.stride, fill)) {
        case Effect::Keeps: return D3D_OK;
        case Effect::Fills: return OnClear(0, nullptr, D3DCLEAR_TARGET, fill, 0.0f, 0);
        case Effect::Draws: break;
        }
        uniform_.erase(target_);
        ApplyRenderStates(l.rhw, l.normal >= 0, l.diffuse >= 0);
        ApplyStages();
        glEnableClientState(GL_VERTEX_ARRAY);
        const D3DVIEWPORT8& v = state_.viewport;
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
        GLenum prim = PrimitiveOf(c.type);
        UINT isize = c.indexFormat == D3DFMT_INDEX32 ? 4 : 2;
        GLenum itype = isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        const BYTE* indices = c.indices ? static_cast<const BYTE*>(c.indices) + size_t(c.startIndex) * isize : nullptr;
        // Vertex 0 of the draw (the base vertex applies to indexed draws).
        const BYTE* first = c.vertices + size_t(c.indices ? c.baseVertex : c.startVertex) * c.stride;

        if (l.rhw && CopiesTexelForPixel(c, l) && CopyStageTexture())
            return D3D_OK;
        if (l.rhw) {
            // Screen-space vertices: to clip space on the CPU over the whole target.
            UINT lo = 0, hi = c.vertexCount;
            if (c.indices) {
                lo = 0xFFFFFFFFu;
                hi = 0;
                for (UINT i = 0; i < c.vertexCount; ++i) {
                    UINT idx = isize == 4 ? reinterpret_cast<const uint32_t*>(indices)[i]
                                          : reinterpret_cast<const uint16_t*>(indices)[i];
                    lo = std::min(lo, idx);
                    hi = std::max(hi, idx + 1);
                }
            }
            if (c.vertexBuffer && size_t(hi) * c.stride > c.vertexBuffer->bytes.size() - size_t(first - c.vertices))
                return D3DERR_INVALIDCALL;
            // Only the vertices the indices reach (a ring buffer's draw starts deep into it), in
            // storage kept from draw to draw: every entry used is written below.
            if (lo > hi)
                lo = hi;
            if (clip_.size() < size_t(hi - lo) * 4)
                clip_.resize(size_t(hi - lo) * 4);
            float* clip = clip_.data();
            float W = float(target_->width), H = float(target_->height);
            for (UINT i = lo; i < hi; ++i) {
                float p[4];
                std::memcpy(p, first + size_t(i) * c.stride, 16);
                float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
                float* out = clip + size_t(i - lo) * 4;
                out[0] = ((p[0] + 0.5f) * 2.0f / W - 1.0f) * w;
                out[1] = ((p[1] + 0.5f) * 2.0f / H - 1.0f) * w;
                out[2] = p[2] * w;
                out[3] = w;
            }
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glViewport(0, 0, GLsizei(W), GLsizei(H));
            glDepthRange(0.0, 1.0);
            gl_.BindBuffer(GL_ARRAY_BUFFER, 0);
            gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            // Vertex i is read at clip + (i - lo) * 4: the array as GL sees it starts lo vertices
            // before the storage (an address only, never read).
            glVertexPointer(4, GL_FLOAT, 0,
                            reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(clip) - size_t(lo) * 16));
            SetAttributes(l, first, c.stride, false);
            if (indices)
                glDrawElements(prim, GLsizei(c.vertexCount), itype, indices);
            else
                glDrawArrays(prim, 0, GLsizei(c.vertexCount));
        } else {
            D3DMATRIX adjust{};
            adjust._11 = 1.0f;
            adjust._22 = -1.0f;
            adjust._33 = 1.0f;
            adjust._44 = 1.0f;
            adjust._41 = 1.0f / float(std::max(1u, v.Width));
            adjust._42 = 1.0f / float(std::max(1u, v.Height));
            D3DMATRIX proj = Multiply(state_.transforms[D3DTS_PROJECTION], adjust);
            D3DMATRIX modelView = Multiply(state_.transforms[D3DTS_WORLD], state_.transforms[D3DTS_VIEW]);
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(&proj._11);
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(&modelView._11);
            glViewport(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
            glDepthRange(v.MinZ, v.MaxZ);
            if (state_.renderStates[D3DRS_NORMALIZENORMALS])
                glEnable(GL_NORMALIZE);
            else
                glDisable(GL_NORMALIZE);
            const BYTE* base = first;
            if (c.vertexBuffer && c.vertexBuffer->backendId) {
                gl_.BindBuffer(GL_ARRAY_BUFFER, c.vertexBuffer->backendId);
                base = reinterpret_cast<const BYTE*>(first - c.vertices);
            } else
                gl_.BindBuffer(GL_ARRAY_BUFFER, 0);
            SetAttributes(l, base, c.stride, true);
            gl_.BindBuffer(GL_ARRAY_BUFFER, 0);
            if (indices) {
                const BYTE* ip = indices;
                if (c.indexBuffer && c.indexBuffer->backendId) {
                    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.indexBuffer->backendId);
                    ip = reinterpret_cast<const BYTE*>(indices - static_cast<const BYTE*>(c.indices));
                }
                glDrawElements(prim, GLsizei(c.vertexCount), itype, ip);
                gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            } else
                glDrawArrays(prim, 0, GLsizei(c.vertexCount));
        }
        glDisable(GL_SCISSOR_TEST);
        return D3D_OK;
    }

private:
    GlFunctions gl_;
    SDL_Window* window_ = nullptr;
    bool ownWindow_ = false;
    SDL_GLContext context_ = nullptr;
    GLuint white_ = 0;
    std::set<const Surface*> depthStorage_; // depth buffers whose storage is made
    std::set<const Texture*> textureStorage_; // textures whose storage is made
    std::vector<float> clip_;               // screen-space vertices in clip space, per draw
    // Colour surfaces with a rectangle known to hold one colour since their last clear or fill;
    // anything else that writes one forgets it.
    std::map<const Surface*, Known> uniform_;
    struct BoundTarget {
        bool valid = false;
        GLuint framebuffer = 0, depth = 0;
        bool complete = false;
    } bound_;
};

BaseDevice* GlDirect3D::MakeDevice(D3DDEVTYPE type, HWND focus, DWORD behaviour, const D3DPRESENT_PARAMETERS& params,
                                   HRESULT* hr)
{
    auto* d = new GlDevice(this, script_, profile_, type, focus, behaviour, params);
    *hr = d->Open(focus);
    if (FAILED(*hr)) {
        d->Release();
        return nullptr;
    }
    return d;
}

AdapterProfile GlProfile()
{
    AdapterProfile p = DefaultProfile();
    p.description = "OpenGL";
    p.modes.clear();
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0)
        desktop.w = 1024, desktop.h = 768, desktop.refresh_rate = 60;
    p.desktop = {UINT(desktop.w), UINT(desktop.h), UINT(std::max(0, desktop.refresh_rate)), D3DFMT_X8R8G8B8};
    std::vector<std::array<UINT, 3>> sizes;
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0)
            sizes.push_back({UINT(m.w), UINT(m.h), UINT(std::max(0, m.refresh_rate))});
    }
    sizes.push_back({p.desktop.Width, p.desktop.Height, p.desktop.RefreshRate});
    // Common window sizes exist as modes too, so that the usual settings find one.
    for (auto s : {std::array<UINT, 3>{640, 480, p.desktop.RefreshRate}, {800, 600, p.desktop.RefreshRate}})
        if (s[0] <= p.desktop.Width && s[1] <= p.desktop.Height)
            sizes.push_back(s);
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (auto& s : sizes)
            p.modes.push_back({s[0], s[1], s[2], f});
    return p;
}

} // namespace

IDirect3D8* CreateGlDirect3D(UINT)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    return new GlDirect3D(GlProfile(), std::make_shared<CallScript>());
}

} // namespace platform::d3d

namespace {
Direct3DFactory g_factory = nullptr;
}

IDirect3D8* Direct3DCreate8(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return g_factory ? g_factory(sdkVersion) : platform::d3d::CreateGlDirect3D(sdkVersion);
}

Direct3DFactory SetDirect3DFactory(Direct3DFactory factory)
{
    Direct3DFactory old = g_factory;
    g_factory = factory;
    return old;
}
