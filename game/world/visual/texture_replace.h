#pragma once
// Texture replacement: "replace:KEY" placeholders in model textures resolved through a set of
// keys, ".tml" descriptions built with the set's own replacements, ".ptx/" packs swapped in
// whole; and the maps' replacement lists ("replace" elements with key and value) that fill it.
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/gfx/texture_cache.h"
#include "framework/gfx/tml.h"
#include "framework/scene/model.h"

namespace thv {

class CTextureReplacer {
public:
    virtual ~CTextureReplacer() = default;
    // False when the slot is left as it was.
    virtual bool ReplaceTexture(bren::CTextureHandle& slot, const std::string& name) = 0;
    // True when every material received a texture.
    virtual bool ReplaceModelTextures(bren::CModel& model, const std::string& name) = 0;
};

class CTextureReplaceSet : public CTextureReplacer {
public:
    bool ReplaceTexture(bren::CTextureHandle& slot, const std::string& name) override;
    bool ReplaceModelTextures(bren::CModel& model, const std::string& name) override;

    // Reads a replacement list through the mount list into the texture map. Throws
    // "NotFound:<name>" when it is missing, "Failed Load:<name>" when it is not a list, and
    // "NotFound:key(<line>)" / "NotFound:value(<line>)" for an incomplete entry; entries read
    // before a failure stay.
    void LoadList(const std::string& fileName);

    void SetTexture(const std::string& key, const std::string& value) { textures_[key] = value; }
    void SetDescriptionEntry(const std::string& key, const std::string& value) { description_.variables[key] = value; }
    const std::map<std::string, std::string>& GetTextures() const { return textures_; }
    const std::map<std::string, std::string>& GetDescriptionEntries() const { return description_.variables; }

private:
    // Entries naming a file with the same bytes as a description file are pointed at the
    // description.
    void RedirectIdenticalFiles();

    std::map<std::string, std::string> textures_;
    bren::CTml description_;
};

using TextureReplaceSetRef = bren::ref_object<CTextureReplaceSet>;

} // namespace thv
