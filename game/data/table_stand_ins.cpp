#include "game/data/table_stand_ins.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/io/stream.h"
#include "framework/io/stream_util.h"
#include "framework/io/xml_reader.h"
#include "framework/io/xml_writer.h"
#include "framework/scene/weight_table.h"
#include "game/app/compressed_text.h"
#include "game/app/media.h"
#include "game/player/item_stand_in.h"

namespace thv {

namespace {

// Stand-in: the AI definition's reader (issue 55); see CAiml in the header.
class CAimlStandInReader final : public bren::CXmlReader {
public:
    CAimlStandInReader(std::map<std::string, bren::ref_object<CAiml::Action>>& actions,
                       std::map<std::int32_t, std::vector<CAiml::Element>>& schemes, bool rulesOnly)
        : CXmlReader(nullptr), actions_(actions), schemes_(schemes), rulesOnly_(rulesOnly)
    {
    }

    void OnStartElement(const char* name, const char** attributes) override
    {
        const std::string element = name;
        if (element == "action" && !rulesOnly_) {
            std::string key, text;
            if (!GetAttribute(attributes, "key", key))
                return;
            GetAttribute(attributes, "name", text);
            actions_[key] = bren::ref_object<CAiml::Action>(new CAiml::Action{key, text});
        } else if (element == "scheme") {
            std::int32_t index = schemes_.empty() ? 0 : schemes_.rbegin()->first + 1;
            std::string text;
            if (GetAttribute(attributes, "index", text))
                bren::ParseInt(text.c_str(), index);
            schemes_[index].push_back(Read(name, attributes));
            current_ = &schemes_[index].back();
            open_ = current_;
        } else if ((element == "if" || element == "do" || element == "dotable") && current_ != nullptr) {
            CAiml::Element* parent = element == "do" && open_ != nullptr ? open_ : current_;
            parent->children.push_back(Read(name, attributes));
            if (element == "dotable")
                open_ = &parent->children.back();
        }
    }
    void OnEndElement(const char* name) override
    {
        if (std::string(name) == "dotable")
            open_ = current_;
    }

private:
    CAiml::Element Read(const char* name, const char** attributes)
    {
        CAiml::Element e;
        e.name = name;
        for (std::size_t i = 0; attributes != nullptr && attributes[i] != nullptr; i += 2) {
            std::string value;
            GetAttribute(attributes, attributes[i], value);
            e.attributes.emplace_back(attributes[i], value);
        }
        return e;
    }

    std::map<std::string, bren::ref_object<CAiml::Action>>& actions_;
    std::map<std::int32_t, std::vector<CAiml::Element>>& schemes_;
    bool rulesOnly_;
    CAiml::Element* current_ = nullptr;
    CAiml::Element* open_ = nullptr;
};

bren::XmlNodeRef WriteStandInElement(const CAiml::Element& e)
{
    bren::XmlNodeRef node(new bren::CXmlElement(e.name));
    for (const auto& [name, value] : e.attributes)
        node->AddAttribute(name, value);
    for (const CAiml::Element& child : e.children)
        node->AddChild(WriteStandInElement(child));
    return node;
}

} // namespace

CAiml::CAiml(const std::string& fileName) : fileName_(fileName)
{
    if (bren::HasSuffixNoCase(fileName, ".aiml") && OpenResource(fileName))
        Load(fileName);
}

bool CAiml::Load(const std::string& text, bool rulesOnly)
{
    std::string xml = text;
    if (bren::HasSuffixNoCase(text, ".aiml")) {
        if (rulesOnly)
            return false;
        bren::StreamRef stream = OpenResource(text);
        if (!stream || stream->GetSize() == 0)
            return false;
        xml.assign(stream->GetSize(), '\0');
        if (!stream->Read(xml.data(), static_cast<DWORD>(xml.size())))
            return false;
    }
    auto actions = actions_;
    auto schemes = schemes_;
    CAimlStandInReader reader(actions, schemes, rulesOnly);
    if (xml.empty() || reader.Parse(xml.data(), static_cast<int>(xml.size()), true) == 0)
        return false;
    actions_ = std::move(actions);
    schemes_ = std::move(schemes);
    return true;
}

bren::ref_object<CAiml::Action> CAiml::FindAction(const std::string& key) const
{
    auto it = actions_.find(key);
    return it == actions_.end() ? bren::ref_object<Action>() : it->second;
}

std::int32_t ParseActNumber(const std::string& key)
{
    std::int32_t n = -1;
    if (key.size() <= 3 || key.compare(0, 3, "act") != 0 || !bren::ParseInt(key.c_str() + 3, n) || n < 0)
        return -1;
    return n;
}

void CAiml::PruneNumberedActions(const std::vector<std::int32_t>& keep)
{
    for (auto it = actions_.begin(); it != actions_.end();) {
        const std::int32_t n = ParseActNumber(it->first);
        if (n >= 0 && std::find(keep.begin(), keep.end(), n) == keep.end())
            it = actions_.erase(it);
        else
            ++it;
    }
}

void CAiml::WriteXml(bren::ref_object<Element>& out, std::string* text) const
{
    out.release();
    if (schemes_.empty())
        return;
    Element root{"aiml", {}, {}};
    for (const auto& [index, list] : schemes_) {
        if (list.empty())
            continue;
        Element scheme = list.front();
        std::vector<std::pair<std::string, std::string>> attributes{{"index", std::to_string(index)}};
        for (const auto& a : scheme.attributes)
            if (a.first != "index" && a.first != "rate")
                attributes.push_back(a);
        scheme.attributes = attributes;
        root.children.push_back(scheme);
    }
    if (text != nullptr) {
        std::ostringstream body;
        WriteStandInElement(root)->Write(body, "");
        const std::string xml = body.str();
        bren::CMemoryStream stream(static_cast<DWORD>(xml.size() + 64), GENERIC_READ | GENERIC_WRITE,
                                   bren::GROWTH_DOUBLE);
        if (bren::WriteXmlDocument(xml.data(), xml.size(), stream) && stream.GetSize() != 0)
            *text = EncodeCompressedText(stream.GetBuffer().get(0), static_cast<std::int32_t>(stream.GetSize()), -1);
    }
    out.reset(new Element(std::move(root)));
}

CLotteryTable::CLotteryTable(const std::string& text)
{
    for (const std::string& entry : bren::Tokenize(text, ",", "")) {
        int id = 0;
        int weight = 0;
        if (std::sscanf(entry.c_str(), "%d:%d", &id, &weight) == 2 && weight > 0)
            entries_.emplace_back(id, weight);
    }
}

bren::ref_object<CItem>& CLotteryTable::Draw(bren::ref_object<CItem>& out, std::uint32_t seed, float value) const
{
    out.release();
    bren::CWeightTable weights;
    std::vector<std::int32_t> ids;
    for (const auto& [id, weight] : entries_)
        if (weights.Add(static_cast<std::uint32_t>(weight)))
            ids.push_back(id);
    if (ids.empty())
        return out;
    bren::CMersenneTwister random(seed);
    const std::int32_t id = ids[static_cast<std::size_t>(weights.Pick(random.Next()))];
    if (id == 0)
        return out;
    const float rate = value >= 0.0f && value <= 1.0f ? value : random.RangeFloat(0.0f, 1.0f);
    return CreateItemWithRate(out, static_cast<std::uint32_t>(id), rate);
}

std::string& CLotteryTable::Describe(std::string& out, std::int32_t) const
{
    out.clear();
    for (const auto& [id, weight] : entries_)
        out += (out.empty() ? "" : ",") + std::to_string(id) + ":" + std::to_string(weight);
    return out;
}

} // namespace thv
