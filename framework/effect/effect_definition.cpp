/*
 * Builds an effect definition from its record and equips running effects from it. Load turns each
 * column into a command, lets the command work on the definition through Attach and keeps those
 * that return true; then it lists, for each frame, the commands that act there. SetupModel reads
 * the model, its texture and its scale from string parameters. Instantiate gives an effect the
 * shared commands plus its own clones of the others. The command arrays run in parallel, so one
 * index means the same command in all of them and in the frame lists.
 */
#include "framework/effect/effect_definition.h"

#include <cstring>

#include "framework/core/text.h"
#include "framework/effect/effect.h"
#include "framework/effect/effect_command.h"
#include "framework/gfx/texture_cache.h"
#include "framework/scene/material_lighting.h"
#include "framework/scene/mta_table.h"

namespace bren {

namespace {

// Keys of the "TypeInfo" column by model kind.
struct ModelKeys {
    // -1 marks a parameter the model kind does not have; ParameterAt answers it with null.
    int model = -1;
    int second = -1;
    int texture = -1;
    int scale = -1;
};

const std::string* ParameterAt(const CStringKeyTable& parameters, int key)
{
    // Tested before the cast, which would turn -1 into key 65535.
    if (key < 0)
        return nullptr;
    const CStringKeyValue* value = parameters.Find(static_cast<std::uint16_t>(key));
    return value ? &value->value : nullptr;
}

} // namespace

CEffectDefinition::~CEffectDefinition() = default;

CModel CEffectModelFiles::Take(const std::string& file, const std::string& animationList)
{
    auto key = std::make_pair(file, animationList);
    auto it = read_.find(key);
    if (it == read_.end()) {
        CModel loaded;
        loaded.Create(file, animationList, true, D3DPOOL_MANAGED);
        // A model without a mesh is not stored, so the next request for the same pair reads the
        // file again.
        if (loaded.mesh.empty())
            return loaded;
        it = read_.emplace(std::move(key), loaded).first;
    }
    CModel copy(it->second);
    // Each taker gets its own mesh, so changes to it do not reach the stored model or other
    // takers.
    copy.mesh = it->second.mesh->Clone();
    return copy;
}

bool ParseU16(const std::string& text, std::uint16_t& out)
{
    std::uint32_t value = 0;
    // On failure out keeps its value, which lets callers set a default first: "65535" is taken,
    // "65536" is not.
    if (!ParseUInt(text.c_str(), value) || value > 0xFFFF)
        return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

const ref_object<CMaterialLighting>& GetEffectModelLighting(bool tob)
{
    static const ref_object<CMaterialLighting> tobLighting(new CFlaggedEmissiveLighting(false, false));
    static const ref_object<CMaterialLighting> plainLighting(new CEmissiveLighting());
    return tob ? tobLighting : plainLighting;
}

bool CEffectDefinition::Load(const CMtaRow& record, CStream& stream, const CEffectCommandRegistry& registry)
{
    // The defaults are set before the columns are read, because a command's Attach may write to
    // the definition during the loop.
    id = record.id;
    name = record.name;
    frameCount = record.length;
    modelKind = EFFECT_MODEL_NONE;
    scale = 1.0f;
    sheetLayout = 0;
    cellCount = 0;
    startCell = kRandomStartCell;
    viewRadius = 0.0f;
    scaleUsed = false;
    axisFromZUsed = false;

    for (WORD c = 0; c < record.columnCount; ++c) {
        const std::int64_t offset = record.ColumnOffsetAt(c);
        // The offset must fit the LONG that Seek takes.
        if (offset < 0 || offset > 0x7FFFFFFF)
            return false;
        std::string column;
        // The name is read only to choose the prototype. The stream then goes back to the column's
        // start, because the command reads the whole column, name included.
        if (!stream.Seek(static_cast<LONG>(offset), STREAM_SEEK_BEGIN) || !stream.ReadString16(column, 255) ||
            !stream.Seek(static_cast<LONG>(offset), STREAM_SEEK_BEGIN))
            return false;
        ref_object<CEffectCommand> command = registry.Create(record, stream, c, column);
        // An unknown column is passed over and does not fail the load.
        if (!command)
            continue;
        if (!command->Attach(*this))
            continue;
        AddCommand(command);
        // AddCommand has just appended a false entry for this command, so back() is its slot.
        nodeCommands.back() = NeedsEffectNode(column);
    }
    // Waits for the loop to end, as the lists hold indices into the finished command array.
    BuildFrameLists();
    return true;
}

void CEffectDefinition::SetupModel(const CStringKeyTable& parameters)
{
    // Parameter 0 names the model kind, which decides what the other numbers mean: the scale is
    // parameter 3 for "msh" but 6 for "msh_ani".
    const std::string* word = ParameterAt(parameters, 0);
    ModelKeys keys;
    if (word && *word == "msh") {
        modelKind = EFFECT_MODEL_MSH;
        keys = {1, -1, 2, 3};
    } else if (word && *word == "tob") {
        modelKind = EFFECT_MODEL_TOB;
        keys = {1, 2, -1, 3};
    } else if (word && *word == "msh_ani") {
        modelKind = EFFECT_MODEL_MSH_ANI;
        keys = {1, -1, 5, 6};
        if (const std::string* layout = ParameterAt(parameters, 2))
            ParseU16(*layout, sheetLayout);
        if (const std::string* cells = ParameterAt(parameters, 3))
            ParseU16(*cells, cellCount);
        if (const std::string* start = ParameterAt(parameters, 4)) {
            if (*start == "-1")
                startCell = kRandomStartCell;
            else
                ParseU16(*start, startCell);
        }
    } else if (word && *word == "null") {
        modelKind = EFFECT_MODEL_NONE;
        keys.scale = 1;
    }
    // Any other word (or none) reads no keys.

    if (const std::string* file = ParameterAt(parameters, keys.model)) {
        // Only "tob" has a second file name, the animation list; the other kinds pass an empty
        // string.
        const std::string* second = ParameterAt(parameters, keys.second);
        const std::string list = second ? *second : std::string();
        CModel loaded;
        if (modelFiles)
            loaded = modelFiles->Take(*file, list);
        else
            loaded.Create(*file, list, true, D3DPOOL_MANAGED);
        model = loaded;
        if (!model.animationList.empty() && !model.animationList->entries.empty()) {
            model.animation = 0;
            model.SetFrame(0);
        }
    }
    if (const std::string* texture = ParameterAt(parameters, keys.texture))
        if (!model.materials.empty())
            model.SetMaterialTexture(LoadTexture(*texture, 1, D3DPOOL(1), 1, 0), 0);
    if (const std::string* text = ParameterAt(parameters, keys.scale)) {
        float value = 0.0f;
        // Text that does not parse leaves the scale as it was, 1 after Load.
        if (ParseFloat(text->c_str(), value))
            scale = value;
    }

    // The lighting and the vertex copy below need a mesh.
    if (model.mesh.empty())
        return;
    model.SetLightingMode(GetEffectModelLighting(modelKind == EFFECT_MODEL_TOB));
    if (modelKind == EFFECT_MODEL_MSH_ANI) {
        const WORD count = model.mesh->GetVertexCount();
        // Effects read these vertices through baseVertices, so the vector must not be resized
        // while one is running.
        vertexCopy.resize(count);
        if (const BYTE* vertices = model.GetVertices(0))
            std::memcpy(vertexCopy.data(), vertices, std::size_t(count) * sizeof(ModelVertex));
        model.ReleaseVertices(0, false);
        model.sphereCentre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        model.sphereRadius = 10000.0f;
    }
}

void CEffectDefinition::AddCommand(const ref_object<CEffectCommand>& command)
{
    commands.push_back(command);
    nodeCommands.push_back(false);
    sharedCommands.push_back(command.get());
    if (!command->IsShared()) {
        // The slot stays, but empty, so that indices still match. Shared A, per-effect B and
        // shared C give {A, null, C} with perEffectIndices {1}.
        sharedCommands.back() = nullptr;
        perEffectIndices.push_back(static_cast<std::uint16_t>(sharedCommands.size() - 1));
    }
}

bool NeedsEffectNode(const std::string& commandName)
{
    static const char* const kNames[] = {"Move",         "Pose",         "Translation",  "AddMoveTo", "SetScale",
                                         "RandScale",    "RandPose",     "SetAxisFromX", "SetAxisFromY",
                                         "SetAxisFromZ", "AddEffect",    "AddChild",     "exParticle",
                                         "exFixY",       "Smash"};
    // Covers the local-frame variants, so the table lists only names without the trailing "L".
    if (!commandName.empty() && commandName.back() == 'L')
        return true;
    for (const char* n : kNames)
        if (commandName == n)
            return true;
    return false;
}

void CEffectDefinition::BuildFrameLists()
{
    frameLists.assign(frameCount, {});
    // Going through the commands in column order makes that their running order within a frame.
    // With three frames, command 0 keyed at 0 and 2 and command 1 at 0, the lists are {0, 1}, {}
    // and {0}.
    for (std::uint32_t f = 0; f < frameCount; ++f)
        for (std::size_t k = 0; k < commands.size(); ++k)
            if (commands[k]->HasKeyAt(static_cast<std::uint16_t>(f)))
                frameLists[f].push_back(static_cast<std::uint16_t>(k));
}

void CEffectDefinition::Instantiate(CEffect& effect) const
{
    effect.commandTable = sharedCommands;
    effect.clones.reserve(perEffectIndices.size());
    for (std::uint16_t k : perEffectIndices) {
        // A command that is not shared must implement Clone, as the base version throws.
        ref_object<CEffectCommand> copy = commands[k]->Clone();
        // The table holds raw pointers, so this reference is what keeps the copy alive for the
        // effect.
        effect.clones.push_back(copy);
        effect.commandTable[k] = copy.get();
    }
    // Points at the definition's lists without copying them, so they must stay unchanged while
    // effects use them.
    effect.frameLists = &frameLists;
}

} // namespace bren
