/*
 * Turns texture names into textures for model materials and loads the key-to-file lists behind the
 * "replace:" names. LoadList fills the map that ReplaceTexture searches, and ReplaceModelTextures
 * runs ReplaceTexture over each material. Lists therefore have to be loaded, and description
 * entries set, before the models that use them are processed.
 */
#include "game/world/visual/texture_replace.h"

#include <cstring>
#include <exception>
#include <set>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/stream_util.h"
#include "framework/io/xml_reader.h"
#include "game/resource/media.h"

namespace thv {

namespace {

constexpr char kReplacePrefix[] = "replace:";
// sizeof counts the terminating zero, so this is 9 - 1 = 8.
constexpr std::size_t kReplacePrefixLength = sizeof kReplacePrefix - 1;

bool IsDescriptionName(const std::string& name) { return bren::HasSuffixNoCase(name, ".tml"); }

// Only "replace" elements count, at any depth.
class CReplaceListReader final : public bren::CXmlReader {
public:
    explicit CReplaceListReader(std::map<std::string, std::string>& target) : CXmlReader(nullptr), target_(target) {}

    void OnStartElement(const char* name, const char** attributes) override
    {
        if (std::strcmp(name, "replace") != 0)
            return;
        // An exception raised here comes out again in LoadList, through RethrowFailure after the
        // parse.
        RunGuarded([&] {
            const std::string key = Required(attributes, "key");
            // The right side of an assignment is evaluated first (C++17), so a missing value
            // throws before target_[key] can create an empty entry.
            target_[key] = Required(attributes, "value");
        });
    }

private:
    std::string Required(const char** attributes, const char* name)
    {
        std::string value;
        if (!GetAttribute(attributes, name, value))
            throw bren::Common::CException(
                bren::FormatString("NotFound:%s(%d)", name, int(GetCurrentLineNumber())));
        return value;
    }

    std::map<std::string, std::string>& target_;
};

} // namespace

bool CTextureReplaceSet::ReplaceTexture(bren::CTextureHandle& slot, const std::string& name)
{
    if (name.empty())
        return false;
    std::string n = name;
    if (n.compare(0, kReplacePrefixLength, kReplacePrefix) == 0) {
        auto found = textures_.find(n.substr(kReplacePrefixLength));
        if (found == textures_.end())
            return false;
        // The value is a file name, never looked up again.
        n = found->second;
    }
    bren::CTextureHandle texture;
    // A description is built here only when this set has variables to give it; otherwise even a
    // ".tml" name goes through LoadTexture.
    if (IsDescriptionName(n) && !description_.variables.empty()) {
        if (!description_.Load(n))
            return false;
        texture = bren::BuildTmlTexture(description_, 1, 1, 1, 0);
    } else {
        texture = bren::LoadTexture(n, 1, 1, 1, 0);
    }
    // The slot is written last, so each earlier return leaves the old texture in place.
    slot = texture;
    return true;
}

bool CTextureReplaceSet::ReplaceModelTextures(bren::CModel& model, const std::string& name)
{
    const std::size_t pack = name.find(".ptx/");
    // The name must end with the pack: in "a.ptx/" the match is at 1 and 1 + 5 equals the size 6.
    // The folder passed on is "a.ptx", without the slash.
    if (pack != std::string::npos && pack + 5 == name.size()) {
        model.ReplaceTextureFolder(name.substr(0, name.size() - 1), std::string());
        return true;
    }
    if (model.materials.empty())
        return false;
    bool result = ReplaceTexture(model.materials[0].texture, name);
    const bool numbered = name.compare(0, kReplacePrefixLength, kReplacePrefix) == 0;
    for (std::size_t i = 1; i < model.materials.size(); ++i) {
        // Later materials use numbered keys: "replace:body" serves material 0, "replace:body01"
        // material 1. A plain file name is shared by all materials.
        const std::string text = numbered ? bren::FormatString("%s%02lu", name.c_str(), static_cast<unsigned long>(i)) : name;
        // Called before the results are combined, so one failure does not stop the remaining
        // materials.
        const bool replaced = ReplaceTexture(model.materials[i].texture, text);
        result = result && replaced;
    }
    return result;
}

void CTextureReplaceSet::LoadList(const std::string& fileName)
{
    bren::StreamRef stream = OpenResource(fileName);
    bren::ThrowIfNotFound(stream, fileName);
    const DWORD size = stream->GetSize();
    std::string text;
    bool read = size != 0 && size <= 0x7fffffffu;
    if (read) {
        text.resize(size);
        read = stream->Read(text.data(), size);
    }
    stream.release();
    if (read) {
        CReplaceListReader reader(textures_);
        read = reader.Parse(text.data(), int(text.size()), true) != 0;
        // Comes before the check of read, so an incomplete entry is reported with its line and not
        // as a plain "Failed Load:".
        reader.RethrowFailure();
    }
    if (!read)
        throw bren::Common::CException("Failed Load:" + fileName);
    // Works on the whole map, including entries from SetTexture and earlier lists.
    RedirectIdenticalFiles();
}

void CTextureReplaceSet::RedirectIdenticalFiles()
{
    // Keys already pointed at a description; the outer loop passes over them, as that description
    // has had its turn.
    std::set<std::string> redirected;
    for (auto& [descriptionKey, description] : textures_) {
        if (!IsDescriptionName(description) || redirected.count(descriptionKey))
            continue;
        bren::StreamRef first = OpenResource(description);
        if (!first)
            continue;
        for (auto& [key, value] : textures_) {
            if (IsDescriptionName(value) || value == description)
                continue;
            bren::StreamRef other = OpenResource(value);
            // The description's stream serves every comparison, so it is rewound before each one.
            if (!other || !first->Seek(0, 0))
                continue;
            if (bren::CompareStreams(*first, *other, bren::COMPARE_ALL, 4096)) {
                // Only the mapped value changes, never a key, so both loops over the map stay
                // valid.
                value = description;
                redirected.insert(key);
            }
        }
    }
}

} // namespace thv
