/*
 * Turns keyed columns into per-frame changes of an effect's model. Create reads a column's keys
 * from the stream into a track, a map or an interval, and Execute applies what belongs to
 * effect.frame; the commands built on track_command and keyed_command supply only Apply. Vertex
 * changes go through CVertexLock, which ties the release to the end of the step. State that
 * differs between effects lives in the command's own copy, as the saved alphas do, or in the
 * effect, as the sheet cell does.
 */
#include "framework/effect/appearance_commands.h"

#include <algorithm>
#include <cmath>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/ref_block.h"
#include "framework/effect/effect_definition.h"
#include "framework/effect/effect_manager.h"
#include "framework/effect/motion_commands.h"
#include "framework/scene/animation_list.h"
#include "framework/scene/material_lighting.h"
#include "framework/scene/maths.h"
#include "framework/scene/model_mesh.h"

namespace bren {

namespace {

// The model's vertices locked for one step, released without recomputing bounds; empty for a
// model without a mesh.
class CVertexLock {
public:
    // vertices_ is set only when the lock succeeded, so the destructor releases just what was
    // taken. After a failed lock Get gives null and Count gives 0.
    explicit CVertexLock(CModel* model) : model_(model)
    {
        if (model_ && model_->mesh) {
            vertices_ = reinterpret_cast<ModelVertex*>(model_->GetVerticesForWrite(0));
            if (vertices_)
                count_ = model_->mesh->GetVertexCount();
        }
    }
    ~CVertexLock()
    {
        if (vertices_)
            model_->ReleaseVertices(0, false);
    }
    CVertexLock(const CVertexLock&) = delete;
    CVertexLock& operator=(const CVertexLock&) = delete;

    ModelVertex* Get() const { return vertices_; }
    std::size_t Count() const { return count_; }

private:
    CModel* model_;
    ModelVertex* vertices_ = nullptr;
    std::size_t count_ = 0;
};

// The packed colour holds alpha in its top byte: 0x80FFFFFF gives 128.
std::uint8_t AlphaOf(const ModelVertex& v) { return static_cast<std::uint8_t>(v.diffuse >> 24); }
void SetAlpha(ModelVertex& v, std::uint8_t a) { v.diffuse = (v.diffuse & 0x00FFFFFFu) | (std::uint32_t(a) << 24); }

// Keeps a co-ordinate run near zero, judged on the first vertex.
template <class Member>
void BoundShift(ModelVertex* v, std::size_t n, Member member)
{
    // The first vertex decides for all of them, because moving vertices separately would tear the
    // texture across a triangle. 10000 is a whole number of repeats, so a wrapped texture looks
    // the same: 10000.5 becomes 0.5, where a float has much finer steps.
    if (v[0].*member > 10000.0f)
        for (std::size_t i = 0; i < n; ++i)
            v[i].*member -= 10000.0f;
    if (!(v[0].*member >= -10000.0f))
        for (std::size_t i = 0; i < n; ++i)
            v[i].*member += 10000.0f;
}

} // namespace

void CSetDiffuseCommand::Apply(CEffect& effect, const D3DCOLORVALUE& value)
{
    // The index -1 addresses every material, here and in the other material setters below.
    if (effect.model)
        effect.model->SetMaterialColor(value.r, value.g, value.b, value.a, -1);
}

std::uint8_t AlphaByteOf(float v)
{
    // The mask wraps values outside 0 to 1 instead of clamping them: 1.0 gives 255 and 0.5 gives
    // 127, but 1.01 gives 257 and so 1.
    return static_cast<std::uint8_t>(TruncToInt32(v * 255.0f) & 0xFF);
}

EffectCommandRef CSetAlphaVCommand::Create(const CMtaRow& record, CStream& stream) const
{
    typed_key_table<CKeyFloat> keys;
    keys.Read(stream, std::string());
    ref_object<CSetAlphaVCommand> command(new CSetAlphaVCommand());
    command->alphaTrack.reset(new frame_track<std::uint8_t>(keys.GetName(), record.length));
    keys.ForEach([&](std::uint16_t frame, const CKeyFloat& k) { command->alphaTrack->SetKey(frame, AlphaByteOf(k.v[0])); });
    command->alphaTrack->Fill();
    return command;
}

EffectCommandRef CSetAlphaVCommand::Clone() const
{
    // A copy shares the keys without making a track of its own first; its alphas start unsaved.
    ref_object<CSetAlphaVCommand> copy = MakeRefObject<CSetAlphaVCommand>(*this);
    copy->lastAlpha = -1;
    copy->savedAlpha.clear();
    return copy;
}

bool CSetAlphaVCommand::HasKeyAt(std::uint16_t frame) const
{
    // lastAlpha is -1 before the first step, which no byte equals, so the first set frame always
    // counts as a key. After that a frame counts only when its alpha differs from the one applied
    // last.
    return alphaTrack->IsSet(frame) && alphaTrack->Get(frame) != lastAlpha;
}

void CSetAlphaVCommand::Execute(CEffect& effect)
{
    if (!alphaTrack->IsSet(effect.frame))
        return;
    const std::uint8_t a = alphaTrack->Get(effect.frame);
    lastAlpha = a;
    CVertexLock lock(effect.model);
    ModelVertex* v = lock.Get();
    if (!v)
        return;
    // Taken at the first step that finds vertices. Reset leaves the saved alphas in place, so a
    // restarted effect still scales the original values and not ones it has already scaled.
    if (savedAlpha.empty()) {
        savedAlpha.resize(lock.Count());
        for (std::size_t i = 0; i < lock.Count(); ++i)
            savedAlpha[i] = AlphaOf(v[i]);
    }
    // A mesh swapped under the effect keeps only the alphas saved for it.
    const std::size_t n = std::min(lock.Count(), savedAlpha.size());
    // The shift divides by 256, not 255: a saved 255 gives 254 for a = 255 and 127 for a = 128.
    for (std::size_t i = 0; i < n; ++i)
        SetAlpha(v[i], static_cast<std::uint8_t>((std::uint32_t(savedAlpha[i]) * a) >> 8));
}

// Only the listed keys have a code of their own. A key between them, such as 55, takes the
// default, which is also the code of key 50.
std::uint16_t RenderCodeOf(std::int16_t key)
{
    switch (key) {
    case 0: return 0;
    case 10: return 1100;
    case 20: return 1200;
    case 30: return 1300;
    case 40: return 2000;
    case 50: return 2100;
    case 60: return 2200;
    case 70: return 2300;
    case 80: return 3000;
    case 90: return 4000;
    case 100: return 4100;
    default: return 2100;
    }
}

EffectCommandRef CSetRendererCommand::Create(const CMtaRow&, CStream& stream) const
{
    typed_key_table<CKeyShort> keys;
    keys.Read(stream, std::string());
    ref_object<CSetRendererCommand> command(new CSetRendererCommand());
    // Keys are translated while reading, so Execute needs no more than a look-up by frame. A
    // second key visited for the same frame replaces the first.
    keys.ForEach([&](std::uint16_t frame, const CKeyShort& k) { (*command->codes)[frame] = RenderCodeOf(k.v[0]); });
    return command;
}

void CSetRendererCommand::Execute(CEffect& effect)
{
    // Acts only on frames that have a key; on the others the model keeps the code it has.
    auto it = codes->find(effect.frame);
    if (it != codes->end() && effect.model)
        effect.model->SetMaterialCode(it->second, -1);
}

void CSetRenderingOrderCommand::Apply(CEffect& effect, const CKeyShort& value)
{
    // The cast makes the order unsigned, so a key of -1 becomes 65535.
    if (effect.model)
        effect.model->SetMaterialParam(static_cast<WORD>(value.v[0]), -1);
}

void CSetVertexShaderCommand::Apply(CEffect& effect, const CKeyShort& value)
{
    CModel* model = effect.model;
    if (!model)
        return;
    // A CMshMesh is what counts as static here. A model without a mesh is treated as not static
    // and gets the flagged kinds.
    const bool isStatic = model->mesh && dynamic_cast<CMshMesh*>(model->mesh.get()) != nullptr;
    const std::int16_t v = value.v[0];
    // Stays null for keys outside 1 to 7, which returns the model to its default lighting.
    ref_object<CMaterialLighting> lighting;
    // The cast to the base class gives both arms of the conditional one type; the other two
    // choices need it as well.
    if (v == 1)
        lighting.reset(isStatic ? static_cast<CMaterialLighting*>(new CUnlitLighting())
                                : new CFlaggedUnlitLighting(false, false));
    else if (v >= 2 && v <= 4)
        lighting.reset(isStatic ? static_cast<CMaterialLighting*>(new CEmissiveLighting())
                                : new CFlaggedEmissiveLighting(false, false));
    else if (v >= 5 && v <= 7)
        lighting.reset(isStatic ? static_cast<CMaterialLighting*>(new CAmbientLighting(true))
                                : new CFlaggedAmbientLighting(true, true, true));
    model->SetLightingMode(lighting);
}

void CSetAnimationNoCommand::Apply(CEffect& effect, const CKeyInt& value)
{
    CModel* model = effect.model;
    if (!model || !model->animationList || model->animationList->entries.empty())
        return;
    model->animation = value.v[0];
    // Comes after the new number is set, so that the animation begins at its start and not at the
    // frame the previous one had reached.
    model->SetFrame(0);
}

EffectCommandRef CUVAnimationCommand::Create(const CMtaRow& record, CStream& stream) const
{
    // The head of the key table is read twice: here to learn how many fields a key has, then again
    // by the typed table that fits. One field means a flip interval, two mean a pair of shifts.
    const DWORD start = stream.Tell();
    std::string name;
    BYTE flag = 0xFF;
    BYTE fields = 0;
    // Evaluation stops at the first failure. The seek stands last, so the stream returns to the
    // start only after a valid head; anything else ends in the exception.
    const bool ok = stream.ReadString16(name, 255) && stream.ReadU8(flag) && flag == 0 && stream.ReadU8(fields) &&
                    (fields == 1 || fields == 2) && stream.Seek(static_cast<LONG>(start), STREAM_SEEK_BEGIN);
    if (!ok)
        throw Common::CException("Failed UVAnimation Read:" + record.name);
    ref_object<CUVAnimationCommand> command(new CUVAnimationCommand());
    command->mode = fields;
    if (fields == 1) {
        typed_key_table<CKeyShort> keys;
        keys.Read(stream, std::string());
        // Serves two ends: only the first key visited sets the interval, and if the flag is still
        // true afterwards there was no key at all and the column is switched off.
        bool first = true;
        keys.ForEach([&](std::uint16_t, const CKeyShort& k) {
            if (first)
                command->interval = static_cast<std::uint16_t>(k.v[0]);
            first = false;
        });
        if (first) {
            command->mode = 0;
        } else if (command->interval == 0) {
            // Every frame number modulo 0 has no answer: the column does nothing.
            WriteLog("UVAnimation: interval 0 in effect " + record.name + "; column ignored");
            command->mode = 0;
        }
    } else {
        typed_key_table<CKeyFloat2> keys;
        keys.Read(stream, std::string());
        if (keys.GetKeyCount() == 0) {
            // Without keys the tracks remain the default ones, so mode 0 keeps HasKeyAt and
            // Execute away from them.
            command->mode = 0;
        } else {
            command->tu.reset(new frame_track<float>("tu", record.length));
            command->tv.reset(new frame_track<float>("tv", record.length));
            keys.ForEach([&](std::uint16_t frame, const CKeyFloat2& k) {
                command->tu->SetKey(frame, k.v[0]);
                command->tv->SetKey(frame, k.v[1]);
            });
            command->tu->Fill();
            command->tv->Fill();
        }
    }
    return command;
}

bool CUVAnimationCommand::HasKeyAt(std::uint16_t frame) const
{
    // interval cannot be 0 here, since Create leaves mode 1 only with a non-zero one. An interval
    // of 4 gives frames 0, 4, 8 and so on.
    if (mode == 1)
        return frame % interval == 0;
    // tu answers for both tracks, because Create sets them at the same frames.
    if (mode == 2)
        return tu->IsSet(frame);
    return false;
}

void CUVAnimationCommand::Execute(CEffect& effect)
{
    if (!effect.model)
        return;
    if (mode == 1)
        FlipCell(effect);
    else if (mode == 2)
        Shift(effect);
}

namespace {

// The vertices of the definition's saved copy that baseVertices points into.
std::size_t SavedVertexCount(const CEffect& effect)
{
    // baseVertices is a bare pointer, so its length is looked up through the manager by the
    // effect's id. Without a manager or definition the answer is 0, and FlipCell then writes no
    // vertex.
    if (!effect.manager)
        return 0;
    const auto it = effect.manager->definitions.find(effect.id);
    return it != effect.manager->definitions.end() && it->second ? it->second->vertexCopy.size() : 0;
}

} // namespace

void CUVAnimationCommand::FlipCell(CEffect& effect) const
{
    // Tested again because Execute chooses by mode alone and may run on frames between flips.
    if (effect.frame % interval != 0)
        return;
    // Layout 4 is a sheet of 2 by 2 cells, any other is 4 by 4. In the larger one cell 6 lies in
    // column 2 and row 1, which gives the offsets 0.5 and 0.25.
    const std::uint16_t g = effect.sheetLayout == 4 ? 2 : 4;
    const float size = effect.sheetLayout == 4 ? 0.5f : 0.25f;
    const float column = static_cast<float>(effect.cell % g) * size;
    const float row = static_cast<float>(effect.cell / g) * size;
    if (effect.baseVertices) {
        CVertexLock lock(effect.model);
        // A smashed mesh has more vertices than the saved copy: only those it saved flip.
        const std::size_t n = std::min(lock.Count(), SavedVertexCount(effect));
        if (ModelVertex* v = lock.Get())
            for (std::size_t i = 0; i < n; ++i) {
                // Computed from the saved co-ordinates, not the current ones, so offsets do not
                // add up from flip to flip.
                v[i].u = effect.baseVertices[i].u + column;
                v[i].v = effect.baseVertices[i].v + row;
            }
    }
    // Advances after use, so the first flip shows the starting cell, and it advances even when no
    // vertex was written. A cellCount of 4 gives 0, 1, 2, 3, 0; a cellCount of 0 keeps the cell at
    // 0.
    effect.cell = static_cast<std::uint16_t>(effect.cell + 1);
    if (effect.cell >= effect.cellCount)
        effect.cell = 0;
}

void CUVAnimationCommand::Shift(CEffect& effect) const
{
    if (!tu->IsSet(effect.frame))
        return;
    CVertexLock lock(effect.model);
    ModelVertex* v = lock.Get();
    // BoundShift reads the first vertex, so an empty mesh must stop here.
    if (!v || lock.Count() == 0)
        return;
    // Increments add to the current co-ordinates, so these grow for as long as the effect runs:
    // 0.01 a step makes 0.5 after 50 steps. Bounding them on each step keeps the sums small.
    BoundShift(v, lock.Count(), &ModelVertex::u);
    BoundShift(v, lock.Count(), &ModelVertex::v);
    const float du = tu->Get(effect.frame);
    const float dv = tv->IsSet(effect.frame) ? tv->Get(effect.frame) : 0.0f;
    for (std::size_t i = 0; i < lock.Count(); ++i) {
        v[i].u += du;
        v[i].v += dv;
    }
}

void RegisterAppearanceCommands(CEffectCommandRegistry& registry)
{
    // Each name is tied to an unfilled instance that serves as a prototype; its Create makes the
    // command that holds a column's keys.
    registry.Register("SetDiffuse", EffectCommandRef(new CSetDiffuseCommand()));
    registry.Register("SetAlphaV", EffectCommandRef(new CSetAlphaVCommand()));
    registry.Register("SetRenderer", EffectCommandRef(new CSetRendererCommand()));
    registry.Register("SetRenderingOrder", EffectCommandRef(new CSetRenderingOrderCommand()));
    registry.Register("SetVertexShader", EffectCommandRef(new CSetVertexShaderCommand()));
    registry.Register("SetAnimationNo", EffectCommandRef(new CSetAnimationNoCommand()));
    registry.Register("UVAnimation", EffectCommandRef(new CUVAnimationCommand()));
}

} // namespace bren
