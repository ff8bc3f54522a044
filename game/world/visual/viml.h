#pragma once
// Visual definitions (".viml"): the model parts of a visual with their ids, parents, textures
// and animations, shadow, skin, equipment defaults, the collision layer models of the wearer,
// render class and fade distances, an optional modification and the definition block. A
// document can inherit another through `src`, and holds parts for several genders and variants.
#include <cfloat>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "framework/io/xml_reader.h"
#include "game/world/visual/definition_block.h"
#include "game/world/visual/vmod.h"

namespace thv {

struct CVimlObject {
    std::uint32_t id = 0;
    std::uint32_t syncId = 0;
    std::int32_t parent = -1;
    std::string visual;
    std::string texture;
    std::string ani;
    float scale = 1.0f;
};

struct CVimlEquip {
    std::uint8_t region = 255;
    std::uint32_t baseId = 0;
};

class CViml final : public bren::CXmlReader {
public:
    explicit CViml(const VmodRef& vmod = VmodRef());
    ~CViml() override;

    // Opens, reads and parses the named file; failures are reported (box and log) and give false.
    // Earlier loads stay: parts, equipment and block entries accumulate.
    bool Load(const std::string& name, std::uint8_t gender = 0, std::uint8_t type = 0);
    using CXmlReader::Parse;
    bool Parse(const char* text, std::uint32_t length, std::uint8_t gender, std::uint8_t type);
    void Clear();
    void Merge(const CViml& other);
    // Made empty on first need, so the answer always exists.
    CVmod& GetVmod();
    const VmodRef& GetVmodRef() const { return vmod; }
    // The `ani` of the first part with id 0.
    std::string GetMainAnimationName() const;
    std::string GetVoiceBoxTableName() const;

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;

    CDefinitionBlock block;
    std::uint8_t requestedGender = 0;
    std::uint8_t requestedType = 0;
    std::uint8_t openGender = 0;
    std::uint8_t openType = 0;
    std::string skinColor;
    std::string extensionFrameName;
    std::vector<CVimlObject> objects;
    std::string shadowVisual;
    std::string shadowTexture;
    D3DXVECTOR3 shadowScale{1, 1, 1};
    std::vector<CVimlEquip> equipment;
    VmodRef vmod;
    std::string charLayerModel;
    std::string cameraLayerModel;
    std::string effectLayerModel;
    std::string rayLayerModel;
    std::string voiceName;
    std::uint16_t shaderKind = 0;
    std::uint16_t renderCode = 0xFFFF;
    std::uint16_t renderOrder = 0xFFFF;
    bool lerpColor = false;
    bool lerpUv = false;
    float interruptFade = FLT_MAX;
    float farHide = FLT_MAX;
    float nearHide = -FLT_MAX;
    std::uint8_t collisionType = 0;
    std::uint32_t nextObjectId = 0;
    std::uint8_t currentRegion = 255;

private:
    void ReadElement(const char* name, const char** attributes);
    void ReadInheritance(const char** attributes);
    void ReadObject(const char** attributes);
    void ReadCollision(const char** attributes);
    void ReadLook(const char** attributes);
    bool InOpenBlock() const;
    void ResolveLayerAlias(std::string& name) const;

};

// A render name's code ("alpha" 2000, anything beginning with "char" 1400), 0xFFFF when unknown.
std::uint16_t RenderCodeFromName(const std::string& name);
// "vertex" 0, "material" 1, "combination" 2, other 0.
std::uint16_t ShaderKindFromName(const std::string& name);

} // namespace thv
