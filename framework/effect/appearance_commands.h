#pragma once
// The appearance commands: material colour, vertex alpha, render preset, rendering order,
// lighting, animation number and texture co-ordinates of an effect's model. An effect without
// a model is left alone, and the vertex commands leave a model without a mesh alone.
#include <cstdint>
#include <map>
#include <vector>

#include "framework/effect/effect_command.h"

namespace bren {

// Every material takes the interpolated colour (red, green, blue, alpha).
class CSetDiffuseCommand final : public track_command<CSetDiffuseCommand, CKeyFloat4, D3DCOLORVALUE> {
public:
    void Apply(CEffect& effect, const D3DCOLORVALUE& value) override;
};

// Scales the alpha of every vertex by the interpolated byte. The alphas it scales are saved at
// the copy's first step, so steps never compound; each effect has its own copy.
class CSetAlphaVCommand final : public CEffectCommand {
public:
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    EffectCommandRef Clone() const override;
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t frame) const override;
    bool IsShared() const override { return false; }
    void Reset() override { lastAlpha = -1; }

    const frame_track<std::uint8_t>& GetTrack() const { return *alphaTrack; }

    ref_object<frame_track<std::uint8_t>> alphaTrack{new frame_track<std::uint8_t>()};
    std::int32_t lastAlpha = -1;
    std::vector<std::uint8_t> savedAlpha;
};

// The key byte of an alpha value: v x 255 truncated toward zero, low eight bits.
std::uint8_t AlphaByteOf(float v);

// The render preset code of a "SetRenderer" key (unknown keys give 2100).
std::uint16_t RenderCodeOf(std::int16_t key);

// Every material takes the render preset of the key's code.
class CSetRendererCommand final : public CEffectCommand {
public:
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t frame) const override { return codes->count(frame) != 0; }

    ref_object<std::map<std::uint16_t, std::uint16_t>> codes{new std::map<std::uint16_t, std::uint16_t>()};
};

// Every material takes the key as its rendering order.
class CSetRenderingOrderCommand final : public keyed_command<CSetRenderingOrderCommand, CKeyShort> {
public:
    void Apply(CEffect& effect, const CKeyShort& value) override;
};

// The model gets a new lighting object chosen by the key and by whether its mesh is static;
// 0 and keys above 7 give it its default lighting.
class CSetVertexShaderCommand final : public keyed_command<CSetVertexShaderCommand, CKeyShort> {
public:
    void Apply(CEffect& effect, const CKeyShort& value) override;
};

// The model's animation number (frame 0); a model without animations is left alone.
class CSetAnimationNoCommand final : public keyed_command<CSetAnimationNoCommand, CKeyInt> {
public:
    void Apply(CEffect& effect, const CKeyInt& value) override;
};

// Texture co-ordinates: mode 1 flips through the cells of a sheet every `interval` frames
// (the cell lives in the effect), mode 2 shifts them by per-frame increments; 0 does nothing.
class CUVAnimationCommand final : public CEffectCommand {
public:
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t frame) const override;

    std::uint8_t mode = 0;
    std::uint16_t interval = 0;
    ref_object<frame_track<float>> tu{new frame_track<float>()};
    ref_object<frame_track<float>> tv{new frame_track<float>()};

private:
    void FlipCell(CEffect& effect) const;
    void Shift(CEffect& effect) const;
};

// Registers the appearance commands in their registry order.
void RegisterAppearanceCommands(CEffectCommandRegistry& registry);

} // namespace bren
