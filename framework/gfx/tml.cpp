/*
 * Turns an XML texture description into a texture in two stages. Parse runs the XML reader, whose
 * callbacks fill the public fields of CTml; BuildTmlTexture then works from those fields, first
 * asking the cache for the key and only on a miss loading images, applying masks and inserting a
 * new record. Variables are substituted and conditions looked up while the elements arrive, so
 * both must be in place before Parse runs. The conditions are kept in one table shared by every
 * description.
 */
#include "framework/gfx/tml.h"

#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/colour_mask.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/image_plane.h"
#include "framework/io/checksum.h"
#include "framework/io/stream_util.h"

namespace bren {

namespace {

std::map<std::string, ref_object<CTmlCondition>>& Conditions()
{
    // The map is allocated once and never deleted, so it stays usable while other static objects
    // are being destroyed.
    static auto* conditions = new std::map<std::string, ref_object<CTmlCondition>>();
    return *conditions;
}

std::uint8_t MaskType(const std::string& text)
{
    if (text == "color")
        return TML_MASK_COLOR;
    if (text == "contrast")
        return TML_MASK_CONTRAST;
    if (text == "brightness")
        return TML_MASK_BRIGHTNESS;
    // Any other text counts as HSV and is not an error.
    return TML_MASK_HSV;
}

} // namespace

void CTmlMask::Apply(std::uint8_t* work, std::size_t workSize, const std::uint8_t* mask, std::size_t maskSize) const
{
    ApplyColourMask(type, param1, param2, param3, work, workSize, mask, maskSize);
}

void RegisterTmlCondition(const std::string& name, CTmlCondition* condition)
{
    // A second registration under the same name replaces the first.
    if (condition)
        Conditions()[name] = ref_object<CTmlCondition>(condition);
}

std::string TmlDisplayKey(const std::string& key)
{
    // Cuts after the first ".tml" when more text follows it, so "ui/a.tml?x" (found at 4, cut at
    // 8) is shown as "ui/a.tml:sha1". A key that ends in ".tml" or starts with it is returned
    // whole.
    const std::size_t at = key.find(".tml");
    if (at != std::string::npos && at != 0 && at + 4 != key.size())
        return key.substr(0, at + 4) + ":sha1";
    return key;
}

std::string CTml::Substitute(const std::string& text) const
{
    // The whole text must equal a variable's name; names inside a longer text are not replaced,
    // and the value found is not looked up again.
    auto it = variables.find(text);
    return it == variables.end() ? text : it->second;
}

bool CTml::Load(const std::string& fileName)
{
    StreamRef stream = CD3D8::GetInstance().OpenFile(fileName);
    ThrowIfNotFound(stream, fileName);
    return Parse(*stream, fileName);
}

bool CTml::Parse(CStream& stream, const std::string& fileName)
{
    // Everything an earlier parse filled in is reset so the object can be reused. The variables
    // stay, since they are input set by the owner.
    key.clear();
    alphaSource.clear();
    colorSource.clear();
    alphaMust = false;
    masks.clear();
    condition.release();
    const DWORD size = stream.GetSize();
    if (size == 0 || size == STREAM_UNKNOWN)
        return false;
    std::string text(size, '\0');
    if (!stream.Read(text.data(), size))
        return false;
    TakeFailure();
    const int status = CXmlReader::Parse(text.data(), int(size), true);
    // A parse that stopped early can leave a condition set, because OnEndElement does nothing
    // after a failure. It is dropped before the rethrow, so it goes on the throwing path too.
    condition.release();
    // Comes before the status test, so an error raised in a callback reaches the caller as an
    // exception and not as a plain false.
    RethrowFailure();
    if (status == 0)
        return false;
    // A key of "$" stands for the file's own name; without a file name the "$" stays as the key.
    if (key == "$" && !fileName.empty())
        key = fileName;
    // Without a key, one is derived from the file name, the image sources and the variables, so
    // the same file loaded with other variable values gets another cache entry. The map iterates
    // in name order, so the order in which the variables were set has no effect.
    if (key.empty()) {
        CSha1 sha;
        sha.Update(fileName.data(), std::uint32_t(fileName.size()));
        sha.Update(colorSource.data(), std::uint32_t(colorSource.size()));
        sha.Update(alphaSource.data(), std::uint32_t(alphaSource.size()));
        const std::uint8_t must = alphaMust ? 1 : 0;
        sha.Update(&must, 1);
        for (const auto& [name, value] : variables) {
            sha.Update(name.data(), std::uint32_t(name.size()));
            sha.Update(value.data(), std::uint32_t(value.size()));
        }
        sha.Final();
        ByteArray digest = sha.GetDigestBytes();
        key.assign(reinterpret_cast<const char*>(digest.get(0)), digest.size());
    }
    return true;
}

void CTml::OnStartElement(const char* name, const char** attributes)
{
    RunGuarded([&] { StartElement(name, attributes); });
}

void CTml::StartElement(const char* name, const char** attributes)
{
    // The condition is evaluated anew for each start tag while it is held, and a false result
    // skips the element whatever its name.
    if (!condition.empty() && !condition->Evaluate(*this))
        return;
    std::string value;
    if (!std::strcmp(name, "name")) {
        if (!GetAttribute(attributes, "src", value))
            throw Common::CException("Failed CTml::Read name::src");
        // "$" is kept unsubstituted because Parse replaces it with the file name later.
        key = value == "$" ? value : Substitute(value);
    } else if (!std::strcmp(name, "color")) {
        colorSource = GetAttribute(attributes, "src", value) ? Substitute(value) : std::string();
    } else if (!std::strcmp(name, "alpha")) {
        alphaSource = GetAttribute(attributes, "src", value) ? Substitute(value) : std::string();
        // alphaMust is false without an alpha element; once there is one, the image is required
        // unless "must" says otherwise.
        alphaMust = GetAttribute(attributes, "must", value) ? ParseBoolString(value) : true;
    } else if (!std::strcmp(name, "mask")) {
        CTmlMask mask;
        std::string type, src;
        if (!GetAttribute(attributes, "type", type))
            throw Common::CException(FormatString("NotFound:%s(%d)", "type", int(GetCurrentLineNumber())));
        if (!GetAttribute(attributes, "src", src))
            throw Common::CException(FormatString("NotFound:%s(%d)", "src", int(GetCurrentLineNumber())));
        type = Substitute(type);
        mask.type = MaskType(type);
        mask.source = Substitute(src);
        // The attributes read depend on the type: contrast with v="10" g="20" gives param1 = 10
        // and param2 = 20, and the null third name leaves param3 at 0. A missing or unparsable
        // number also leaves its parameter at 0.
        const char* names[3] = {"r", "g", "b"};
        if (type == "hsv") {
            names[0] = "h";
            names[1] = "s";
            names[2] = "v";
        } else if (type == "contrast") {
            names[0] = "v";
            names[1] = "g";
            names[2] = nullptr;
        }
        std::int32_t* params[3] = {&mask.param1, &mask.param2, &mask.param3};
        for (int i = 0; i < 3; ++i) {
            std::int32_t parsed = 0;
            if (names[i] && GetAttribute(attributes, names[i], value) && ParseInt(Substitute(value).c_str(), parsed))
                *params[i] = parsed;
        }
        mask.must = GetAttribute(attributes, "must", value) ? ParseBoolString(Substitute(value)) : true;
        // File order is kept, and BuildTmlTexture applies the masks in that order, each to the
        // result of the one before.
        masks.push_back(mask);
    } else if (!std::strcmp(name, "if")) {
        if (!GetAttribute(attributes, "name", value))
            throw Common::CException(FormatString("NotFound:%s(%d)", "name", int(GetCurrentLineNumber())));
        if (value.empty())
            return;
        // "!night" looks up "night" and wraps it in the negation; a lone "!" is too short for that
        // and is looked up as a name itself.
        const bool negate = value.size() >= 2 && value[0] == '!';
        auto it = Conditions().find(negate ? value.substr(1) : value);
        // With an unregistered name no condition is held, so the elements that follow apply.
        if (it == Conditions().end())
            condition.release();
        else if (negate)
            condition = ref_object<CTmlCondition>(new CTmlNotCondition(it->second));
        else
            condition = it->second;
    }
}

void CTml::OnEndElement(const char* name)
{
    if (!HasFailed() && !std::strcmp(name, "if"))
        condition.release();
}

// Expects a parsed description. Failures, exceptions included, end in the empty texture and do not
// reach the caller as a throw.
CTextureHandle BuildTmlTexture(CTml& tml, DWORD flags, D3DPOOL pool, UINT mipLevels, DWORD usage)
{
    try {
        // A hit is returned as it is: flags, pool, mip levels and usage count only for the call
        // that builds the texture.
        if (std::optional<CTextureHandle> found = UseCachedTexture(tml.key))
            return *found;
        ImagePlanesRef base = LoadImagePlanes(tml.colorSource, true, tml.alphaSource, tml.alphaMust);
        if (base.empty()) {
            WriteLog("Failed Load BasePlane:" + TmlDisplayKey(tml.key));
            return CTextureHandle(nullptr);
        }
        // color points into either base or work, so both must live until MakeTextureRecord has
        // returned.
        ByteArray work;
        const BYTE* color = base->GetColorPlane();
        std::size_t colorSize = base->colorPlane.size();
        bool eightBit = base->GetBitCount() == 8;
        // Masks work on RGB bytes, so a palette image is expanded first and the pointer, size and
        // eightBit are all switched together afterwards. Without masks, 8-bit indices are passed
        // on unchanged.
        if (!tml.masks.empty()) {
            work = base->ExpandToRgb();
            for (const CTmlMask& mask : tml.masks) {
                ImagePlanesRef image = LoadImagePlanes(mask.source, mask.must, std::string(), true);
                if (!image.empty()) {
                    ByteArray m = image->ExpandToRgb();
                    mask.Apply(work.get(0), work.size(), m.get(0), m.size());
                } else if (mask.must) {
                    // A missing required mask is only logged; the texture is still built with the
                    // remaining masks.
                    GetLogStream() << "Failed mask:" << TmlDisplayKey(tml.key) << " of " << mask.source
                                   << " is NotFound\n";
                }
            }
            color = work.get(0);
            colorSize = work.size();
            eightBit = false;
        }
        TextureRecordRef record =
            MakeTextureRecord(tml.key, base->header, color, colorSize, eightBit, base->GetAlphaPlane(),
                              base->alphaPlane.size(), base->alphaKind, flags, pool, mipLevels, usage);
        if (!record.empty())
            return InsertTextureInUse(tml.key, record);
    } catch (...) {
        LogCaughtException();
    }
    return CTextureHandle(nullptr);
}

} // namespace bren
