#pragma once
// Visual modifications (".vmod", or a `vmod` element inside a visual definition): renumbered
// parts, swapped textures, parents and animations, removed body regions and a fixed transform
// of the finished visual's node.
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "framework/scene/transform_node.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CModelPartSet;

class CVmod final : public bren::CXmlReader {
public:
    CVmod();
    // Begins a delegation from the parent reader at once (a `vmod` element of a definition).
    CVmod(bren::CXmlReader* parent, const char** attributes);
    ~CVmod() override;

    // False, with no message, when no provider has the file or it does not read or parse.
    // A required attribute that does not read throws "NotFound:%s(%d)" to the caller.
    bool Load(const std::string& name);
    // From now on the parent's running parse calls this modification, until the end of the
    // `vmod` element (or EndDelegation).
    void BeginDelegation(bren::CXmlReader* parent, const char** attributes);
    void EndDelegation();
    // The failure an element handler met during a delegation, handed over once.

    bool ReplaceId(std::uint32_t& id) const;
    // A stored 0xFFFFFFFF gives the part's own id.
    bool ReplaceSyncId(std::uint32_t& syncId, std::uint32_t id) const;
    bool ReplaceTexture(std::string& texture) const;
    bool ReplaceParent(std::int32_t& parent) const;
    bool ReplaceAni(std::string& ani) const;
    // local := transform x local; nothing without a transform. The caller passes the visual's node.
    void ApplyTransform(bren::CTransformNode& node) const;
    // Removes the disabled regions from the part set.
    void ApplyDisabledRegions(CModelPartSet& parts) const;

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;

    std::vector<std::uint8_t> disabledRegions;
    bren::ref_object<std::map<std::uint32_t, std::uint32_t>> ids;
    bren::ref_object<std::map<std::uint32_t, std::uint32_t>> syncIds;
    bren::ref_object<std::map<std::string, std::string>> textures;
    bren::ref_object<std::map<std::int32_t, std::int32_t>> parents;
    bren::ref_object<std::map<std::string, std::string>> anis;
    bren::ref_object<D3DXMATRIX> transform;
    std::uint32_t weaponStatCode = 0;

private:
    void ReadElement(const char* name, const char** attributes);
    void ReadTransform(const char** attributes);

    std::unique_ptr<bren::CXmlDelegation> delegation_;
};

using VmodRef = bren::ref_object<CVmod>;

} // namespace thv
