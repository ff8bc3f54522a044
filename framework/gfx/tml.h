#pragma once
// Texture descriptions (".tml"): an XML file naming a base image, an optional alpha image and
// masked colour adjustments, with conditions the game registers and variables its owner sets.
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/stream.h"
#include "framework/io/xml_reader.h"

namespace bren {

class CTml;

class CTmlCondition {
public:
    virtual ~CTmlCondition() = default;
    virtual bool Evaluate(CTml& tml) = 0;
};

class CTmlNotCondition final : public CTmlCondition {
public:
    explicit CTmlNotCondition(const ref_object<CTmlCondition>& inner) : inner_(inner) {}
    bool Evaluate(CTml& tml) override { return !inner_->Evaluate(tml); }

private:
    ref_object<CTmlCondition> inner_;
};

struct CTmlMask {
    std::uint8_t type = 0;
    std::string source;
    std::int32_t param1 = 0;
    std::int32_t param2 = 0;
    std::int32_t param3 = 0;
    bool must = true;

    void Apply(std::uint8_t* work, std::size_t workSize, const std::uint8_t* mask, std::size_t maskSize) const;
};

class CTml : public CXmlReader {
public:
    CTml() : CXmlReader(nullptr) {}

    // Throws bren::Common::CException "NotFound:<name>" when the file does not open.
    bool Load(const std::string& fileName);
    bool Parse(CStream& stream, const std::string& fileName);
    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;

    std::string key;
    std::string colorSource;
    std::string alphaSource;
    bool alphaMust = false;
    std::vector<CTmlMask> masks;
    std::map<std::string, std::string> variables;
    ref_object<CTmlCondition> condition;

private:
    // An error raised inside a parser callback, rethrown once the parser has returned.
    void StartElement(const char* name, const char** attributes);
    std::string Substitute(const std::string& text) const;
};

CTextureHandle BuildTmlTexture(CTml& tml, DWORD flags, D3DPOOL pool, UINT mipLevels, DWORD usage);
// Takes ownership; a null condition registers nothing.
void RegisterTmlCondition(const std::string& name, CTmlCondition* condition);
std::string TmlDisplayKey(const std::string& key);

} // namespace bren
