#include "game/world/arena/arena_stand_in.h"

#include <sstream>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/script/handle_object.h"
#include "game/app/compressed_text.h"

namespace thv {

namespace {

std::map<std::string, CArml>& TestFiles()
{
    static std::map<std::string, CArml> files;
    return files;
}

} // namespace

CArenaGroup::CArenaGroup(std::int32_t id, const std::string& owner, const std::string& version,
                         const std::string& comment, std::int32_t win, std::int32_t los, std::int32_t key,
                         std::int32_t pass, const std::string& date, std::uint8_t level)
    : id_(id), owner_(owner), version_(version), comment_(comment), win_(win), los_(los), key_(key), pass_(pass),
      date_(date), level_(level)
{
}

bren::XmlNodeRef CArenaGroup::ToXml() const
{
    bren::XmlNodeRef group(new bren::CXmlElement("group"));
    group->AddAttribute("id", bren::FormatString("%d", id_));
    group->AddAttribute("owner", owner_);
    for (const ItemRef& item : items_)
        if (item)
            if (bren::XmlNodeRef node = item->CreateXml())
                group->AddChild(node);
    if (!comment_.empty()) {
        bren::XmlNodeRef comment(new bren::CXmlElement("comment"));
        comment->AddChild(bren::XmlNodeRef(new bren::CXmlText(comment_)));
        group->AddChild(comment);
    }
    return group;
}

std::string CArenaGroup::Export() const
{
    std::ostringstream plain;
    if (!ToXml()->Write(plain, std::string()))
        return std::string();
    const std::string text = plain.str();
    std::string out = std::string("<") + "group";
    if (!version_.empty())
        out += " version=\"" + version_ + "\"";
    if (level_ != kNoLevel)
        out += bren::FormatString(" lv=\"%u\"", static_cast<unsigned>(level_));
    out += " win=\"0\" los=\"0\" date=\"_DATE_\" key=\"_KEY_\" pass=\"_PASS_\" encoded=\"yes\">";
    out += EncodeCompressedText(text.data(), static_cast<std::int32_t>(text.size()), -1);
    out += std::string("</") + "group" + ">";
    return out;
}

CArml::CArml(const std::string& file)
{
    if (file.empty())
        return;
    auto it = TestFiles().find(file);
    if (it == TestFiles().end()) {
        bren::WriteLog("Failed Load:" + file);
        return;
    }
    *this = it->second;
}

ArenaRound& CArml::GetEntry(std::int32_t round)
{
    if (rounds_.empty())
        rounds_.emplace_back();
    const std::size_t at = static_cast<std::size_t>(round < 0 ? currentRound_ : round);
    if (at >= rounds_.size()) {
        static ArenaRound none;
        none.clear();
        return none;
    }
    return rounds_[at];
}

std::vector<ItemRef> ParseHandleList(const std::string& text)
{
    std::vector<ItemRef> items;
    for (const std::string& token : bren::Tokenize(text, ",", "'\"")) {
        ItemRef* found = bren::ParseTextHandle<CItem>(token, std::string());
        items.push_back(found ? *found : ItemRef());
    }
    return items;
}

std::string EncodeArenaGroup(const CArenaGroup& group) { return group.Export(); }

std::string CArenaScene::Simulate(CArml&) { return std::string(); }

namespace detail {

void PutArenaFileForTests(const std::string& name, const CArml* definition)
{
    if (name.empty()) {
        TestFiles().clear();
        return;
    }
    if (definition)
        TestFiles().insert_or_assign(name, *definition);
    else
        TestFiles().erase(name);
}

} // namespace detail

} // namespace thv
