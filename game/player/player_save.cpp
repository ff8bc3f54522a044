// The save document of a player: reading it (an XML document, element by element) and writing it.
#include "game/player/player.h"
#include "game/player/player_internal.h"

#include <algorithm>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/text.h"
#include "framework/io/stream_util.h"
#include "game/app/game_data.h"
#include "game/resource/media.h"
#include "game/app/version.h"
#include "game/data/enumerations.h"
#include "game/data/job_skill_tables.h"
#include "game/data/rpt_tables.h"
#include "game/world/characters/character.h"
#include "game/world/map/maptrod.h"
#include "game/data/map_table.h"
#include "game/item/equipment_item.h"
#include "game/item/item_list.h"
#include "game/player/save_file.h"
#include "game/player/xml_attributes.h"
#include "game/ui/hud/hud_gauges.h"
#include "platform/win32/files.h"

namespace thv {

using player_internal::Now;
using player_internal::ProgramVersion;

namespace {

// A plain list element of the document holding the given children.
bren::XmlNodeRef Section(const char* name) { return bren::XmlNodeRef(new bren::CXmlElement(name)); }

// "Save Failed." with the user and the place, on the log stream.
bool LogSaveFailed(const std::string& user, int place)
{
    // Returns false so that a failing save can log and leave in one statement; the place number
    // tells which exit was taken.
    bren::GetLogStream() << user << "(" << place << ")" << "Save Failed." << std::endl;
    return false;
}

} // namespace

// ---- loading ----

void CPlayer::BeginLoad(const std::string& savePath, std::int32_t seatIndex)
{
    // These values stand until the document replaces them: a save without "userinfo" keeps the
    // invalid-name text, and one without "playtime" counts from 0.
    gameMode_ = 0;
    userName_ = LookupText("invalid_username");
    savePath_ = savePath;
    playStart_ = Now();
    playTime_ = 0;
    payed_ = 0;
    *saveVersion_ = CSaveVersion();
    SetUpSeat(seatIndex);
}

// Fails in two ways: a missing stream or an empty file throws, while a document that does not
// parse or is too new returns false with the seat index at -1. Callers have to handle both.
bool CPlayer::Load(const bren::StreamRef& stream, const std::string& savePath, std::int32_t seatIndex)
{
    BeginLoad(savePath, seatIndex);
    bren::ByteArray text;
    if (!stream.empty())
        text = ReadSaveData(*stream, savePath);
    if (text.empty())
        throw bren::Common::CNullPointerException("null:" + savePath);
    return ParseDocument(text);
}

// Ends the nested reading of every object that may have been reading from this parser. It runs
// after each parse, complete or not, and again at the start of Reset.
void CPlayer::EndReading()
{
    for (auto& set : optionSets_)
        set.EndRead();
    for (auto& hero : heroes_)
        if (!hero.second.empty())
            hero.second->EndRead();
    for (auto& hero : skippedHeroes_)
        hero->EndRead();
    // These heroes were kept alive only to read their elements to the end, so they can go now.
    skippedHeroes_.clear();
    for (auto& store : itemStores_)
        if (!store.second.empty())
            store.second->EndNestedParse();
    for (auto& area : exploredMaps_)
        for (auto& floor : area.second)
            for (auto& inner : floor.second)
                if (!inner.second.empty())
                    inner.second->EndRead();
    globalVars_.EndRead();
}

bool CPlayer::ParseDocument(const bren::ByteArray& text)
{
    // The guard ends the nested readings on every way out, also when a handler throws in the
    // middle of the document. It runs last, after the version check and the making of the gauge
    // panel.
    struct EndGuard {
        CPlayer* player;
        ~EndGuard() { player->EndReading(); }
    } guard{this};
    // The refused ids are this save's alone, and the log names them: what the save held is not lost unseen.
    ClearDroppedIds();
    // The whole document is given in one call, and the last argument marks it as the final piece.
    // Load has already refused an empty text, so element 0 exists.
    const int parsed = Parse(reinterpret_cast<const char*>(text.get(0)), static_cast<int>(text.size()), true);
    if (const std::string dropped = GetDroppedIds(); !dropped.empty())
        bren::WriteLog("Dropped:" + savePath_ + "(" + dropped + ")");
    // 35: a handler stopped the parse on purpose.
    if (parsed == 0 && GetErrorCode() != 35) {
        bren::WriteLog("Failed Parse:" + savePath_);
        // A negative seat marks a player that did not load; CPlayerList::Add and Save test for it.
        seatIndex_ = -1;
        return false;
    }
    // The version stands in the document itself, so it is checked once the parse is over. A newer
    // save is refused even though it parsed.
    if (CheckVersion() != 0) {
        bren::WriteLog("Invalid:" + savePath_);
        seatIndex_ = -1;
        return false;
    }
    gaugePanel_ = MakeGaugePanel(IsSystemUser());
    return true;
}

std::int32_t CPlayer::CheckVersion()
{
    // Compared as numbers: 10.00 is newer than 7.02, and an unknown version is the oldest.
    const std::int32_t saveMajor = saveVersion_->major, saveMinor = saveVersion_->minor;
    const std::int32_t programMajor = GetVersionMajor(), programMinor = GetVersionMinor();
    // With program 7.2, a save of 7.3 or 8.0 gives -2, while 7.2 and 6.99 pass: the minor numbers
    // count only when the major ones are equal.
    if (saveMajor > programMajor || (saveMajor == programMajor && saveMinor > programMinor))
        return -2;
    return 0;
}

// Elements are told apart by name alone, whatever their depth. Names not listed here, such as the
// plain sections around the logs, are passed over, and their children arrive here in turn.
void CPlayer::OnStartElement(const char* name, const char** attributes)
{
    const std::string element = name;
    if (element == "version") {
        ReadVersion(attributes);
    } else if (element == "userinfo") {
        ReadUserInfo(attributes);
    } else if (element == "playtime") {
        std::string text;
        GetAttributeStringDefault(*this, attributes, "time", text, "0");
        playTime_ = std::strtoll(text.c_str(), nullptr, 10);
    } else if (element == "task") {
        std::string text;
        GetAttributeStringDefault(*this, attributes, "payed", text, "0");
        // Read as signed and cast back, as the writer casts the amount to signed for its format:
        // -1 in the save becomes the largest unsigned value.
        payed_ = static_cast<std::uint64_t>(std::strtoll(text.c_str(), nullptr, 10));
    } else if (element == "option") {
        ReadOption(attributes);
    } else if (element == "enemylog") {
        // The entry has to be built first, since its id comes from its attributes. When an id
        // occurs twice, the first entry is kept.
        bren::ref_object<CEnemyLogEntry> entry(new CEnemyLogEntry(*this, attributes));
        if (enemyLog_.count(entry->GetId()) == 0)
            enemyLog_[entry->GetId()] = entry;
    } else if (element == "questlog") {
        bren::ref_object<CQuestLogEntry> entry(new CQuestLogEntry(*this, attributes));
        // An entry without its quest would be written back under a quest it never belonged to.
        if (!entry->HasId())
            bren::WriteLog(bren::FormatString("Invalid:questlog(%d)", static_cast<int>(GetCurrentLineNumber())));
        else if (questLog_.count(entry->GetId()) == 0)
            questLog_[entry->GetId()] = entry;
    } else if (element == "hero") {
        ReadHero(attributes);
    } else if (element == "variable") {
        // Only the global variables belong to the player; a "variable" element with another name,
        // or with none, starts no reading here.
        std::string scope;
        GetAttributeString(*this, attributes, "name", scope);
        if (scope == "global")
            globalVars_.BeginRead(*this);
    } else if (element == "score") {
        bren::ref_object<CScoreRecord> score(new CScoreRecord());
        score->Read(*this, attributes);
        // Unlike the logs, a later score with the same key replaces the earlier one.
        if (!score->IsEmpty())
            scores_[score->GetKey()] = score;
    } else if (element == "itemlist") {
        ReadItemList(attributes);
    } else if (element == "waypoint") {
        const std::string text = RequireAttribute(*this, attributes, "id");
        std::uint32_t id = 0;
        // An id that is not a number is skipped without stopping the load.
        if (bren::ParseUInt(text.c_str(), id))
            AddWaypoint(id);
    } else if (element == "maptrod") {
        ReadMaptrod(attributes);
    }
}

void CPlayer::ReadVersion(const char** attributes)
{
    saveVersion_->seen = true;
    // A missing attribute leaves the number that BeginLoad put there with a fresh version object.
    GetAttributeInt(*this, attributes, "major", saveVersion_->major);
    GetAttributeInt(*this, attributes, "minor", saveVersion_->minor);
}

void CPlayer::ReadUserInfo(const char** attributes)
{
    GetAttributeString(*this, attributes, "name", userName_);
    onlineId_ = -1;
    // Set again so that a failed read means -1, whatever it left in the field.
    if (!GetAttributeInt(*this, attributes, "onlineid", onlineId_))
        onlineId_ = -1;
}

void CPlayer::ReadOption(const char** attributes)
{
    std::int32_t index = 0;
    if (!GetAttributeInt(*this, attributes, "index", index))
        index = 0;
    // Checked while still signed, because a negative index would turn into a huge one in the cast.
    // A missing index means set 0; an index past the sets is ignored.
    if (index >= 0 && index < static_cast<std::int32_t>(optionSets_.size()))
        optionSets_[static_cast<std::size_t>(index)].BeginRead(*this);
}

void CPlayer::ReadHero(const char** attributes)
{
    bren::ref_object<CHero> hero(new CHero(*this, attributes));
    if (heroes_.count(hero->GetId()) == 0) {
        heroes_[hero->GetId()] = hero;
        return;
    }
    // The first hero of an id is kept; the later one still reads its element to its end, so
    // that its content does not reach the player's reader.
    skippedHeroes_.push_back(hero);
}

void CPlayer::ReadItemList(const char** attributes)
{
    const std::string listName = RequireAttribute(*this, attributes, "name");
    // From here the store reads the items itself, until EndReading or its own end closes the
    // nested parse.
    GetItemStore(listName, false)->BeginNestedParse(*this);
}

void CPlayer::ReadMaptrod(const char** attributes)
{
    std::uint8_t area = 0, floor = 0, inner = 0;
    // A missing coordinate is an error and not taken as 0, since the record would otherwise be
    // filed under a different map.
    if (!GetAttributeByte(*this, attributes, "area", area))
        ThrowAttributeNotFound(*this, "area");
    if (!GetAttributeByte(*this, attributes, "floor", floor))
        ThrowAttributeNotFound(*this, "floor");
    if (!GetAttributeByte(*this, attributes, "inner", inner))
        ThrowAttributeNotFound(*this, "inner");
    // A map no definition has any more: its record is dropped with the element.
    const CMapRecord* map = FindMapByCoordinates(area, floor, inner);
    if (!map)
        return;
    // The new record gets this player as its reader for the element's content. A second element
    // for the same map replaces the first record.
    exploredMaps_[area][floor][inner].reset(new CMaptrod(map, this));
}

// ---- saving ----

void CPlayer::MergeCheckpoint(CHero& hero)
{
    // The weapon, ring and registered-combo bags (positions 1, 2 and 4) of the hero; an empty
    // bag leaves the stored copy as it was.
    for (std::int32_t position : {1, 2, 4}) {
        // The hero belongs to the running game, while the stores filled here are those of the
        // player whose document is being built; in Save that is the copy read from the file.
        const CItemList& bag = hero.GetBag(ContainerFlagOfSlot(position));
        if (bag.IsEmpty())
            continue;
        bren::ref_object<CItemListBase> store(new CItemList(bag));
        itemStores_[MakeBagCopyName(hero.GetId(), position)] = store;
    }
    // The holder may be a seat that is no CPlayer and has no item stores; then the stored "rgcmb"
    // list stays as it was.
    CPlayerBase& holder = hero.GetHolder();
    if (auto* owner = dynamic_cast<CPlayer*>(&holder)) {
        auto found = owner->itemStores_.find("rgcmb");
        if (found != owner->itemStores_.end() && !found->second.empty())
            itemStores_["rgcmb"] = found->second;
    }
    // The checkpoint summary: job code, the five job-skill slots, the equipped passives.
    std::string summary = JobCode(hero.GetJob());
    // An empty slot is written as 0, so the five skills keep their positions and the passives
    // start at a fixed place. Skills 10 and 11 in the first two slots give ",10,11,0,0,0" after
    // the job code.
    for (std::int32_t slot = 0; slot < 5; ++slot) {
        const CJobSkillRecord* skill = hero.GetJobSkillSlot(slot);
        summary += bren::FormatString(",%lu", static_cast<unsigned long>(skill ? skill->id : 0));
    }
    for (const PassiveRef& passive : hero.GetEquippedPassives())
        if (passive->record)
            summary += bren::FormatString(",%lu", static_cast<unsigned long>(passive->record->id));
    // The summary goes to this player's own hero of that id; if the save does not hold the hero,
    // it is dropped.
    if (bren::ref_object<CHero> copy = FindHero(hero.GetId()); !copy.empty())
        copy->GetVariable("hrCPInfo").SetString(summary);
}

// Builds the whole document in memory without touching the file. The merge comes first because the
// item stores and heroes it changes are written further down. Heroes whose ids are in leaveOut are
// missing from the result, though the player keeps them.
bren::XmlNodeRef CPlayer::BuildSaveDocument(bool playTime, const std::vector<std::int32_t>* leaveOut,
                                            CHero* mergeHero)
{
    if (mergeHero)
        MergeCheckpoint(*mergeHero);
    bren::XmlNodeRef root(new bren::CXmlElement("svml", true));

    bren::XmlNodeRef version(new bren::CXmlElement("version"));
    version->AddAttribute("major", bren::FormatString("%d", GetVersionMajor()));
    version->AddAttribute("minor", bren::FormatString("%d", GetVersionMinor()));
    root->AddChild(version);

    bren::XmlNodeRef user(new bren::CXmlElement("userinfo"));
    user->AddAttribute("name", GetName());
    // Without registration the attribute is left out, which ReadUserInfo takes as -1.
    if (IsOnlineRegistered())
        user->AddAttribute("onlineid", bren::FormatString("%d", onlineId_));
    root->AddChild(user);

    bren::XmlNodeRef time(new bren::CXmlElement("playtime"));
    time->AddAttribute("time", bren::FormatString("%lld", static_cast<long long>(GetPlayTime(playTime))));
    root->AddChild(time);

    bren::XmlNodeRef task(new bren::CXmlElement("task"));
    task->AddAttribute("payed", bren::FormatString("%lld", static_cast<long long>(GetPayed())));
    root->AddChild(task);

    // Each set is written with its position, by which ReadOption finds the set again.
    for (std::size_t i = 0; i < optionSets_.size(); ++i)
        root->AddChild(optionSets_[i].WriteXml(static_cast<std::int32_t>(i)));

    bren::XmlNodeRef enemies = Section("enemydic");
    for (const auto& entry : enemyLog_)
        enemies->AddChild(entry.second->Write());
    root->AddChild(enemies);

    bren::XmlNodeRef quests = Section("quest");
    for (const auto& entry : questLog_)
        if (bren::XmlNodeRef element = entry.second->Write(); !element.empty())
            quests->AddChild(element);
    root->AddChild(quests);

    // Every save records when each program version last wrote it.
    globalVars_.Get("g_" + FormatVersion(GetVersionMajor(), GetVersionMinor()))
        .SetInt(static_cast<std::int32_t>(platform::CalendarSeconds()));
    // Written only after the entry above was set, so that this save already carries its own time.
    root->AddChild(globalVars_.Write("global"));

    bren::XmlNodeRef scores = Section("hiscores");
    for (const auto& score : scores_)
        if (!score.second.empty())
            scores->AddChild(score.second->ToXml());
    root->AddChild(scores);

    for (const auto& store : itemStores_)
        if (!store.second.empty() && !store.second->IsEmpty())
            root->AddChild(store.second->CreateXml(store.first));

    // The suffix keeps the section apart from its entries: a section named "waypoint" would reach
    // OnStartElement as an entry and be asked for an id it does not have.
    bren::XmlNodeRef waypoints = Section((std::string("waypoint") + "_sec").c_str());
    for (const CWaypointRecord* record : GetWaypoints()) {
        bren::XmlNodeRef waypoint(new bren::CXmlElement("waypoint"));
        waypoint->AddAttribute("id", bren::FormatString("%lu", static_cast<unsigned long>(record->id)));
        waypoints->AddChild(waypoint);
    }
    root->AddChild(waypoints);

    // Named with the suffix for the same reason: a plain "maptrod" section would be read as a
    // record without coordinates.
    bren::XmlNodeRef maps = Section((std::string("maptrod") + "_sec").c_str());
    for (const auto& area : exploredMaps_) {
        if (area.first == 255)
            continue;
        for (const auto& floor : area.second)
            for (const auto& inner : floor.second)
                if (!inner.second.empty())
                    maps->AddChild(inner.second->Write());
    }
    root->AddChild(maps);

    for (const auto& hero : heroes_) {
        if (hero.second.empty())
            continue;
        if (leaveOut && std::find(leaveOut->begin(), leaveOut->end(), hero.first) != leaveOut->end())
            continue;
        auto lent = lentHeroes_.find(hero.first);
        // For a lent hero the element stored in lentHeroes_ is written in place of the hero's
        // present state, so what happens to it while lent stays out of the save.
        root->AddChild(lent != lentHeroes_.end() ? lent->second : hero.second->WriteElement());
    }
    return root;
}

// The path "user1.sav" gives "user1". A path of just ".sav" has no base left and falls back to the
// user's name, as does a path with another ending.
std::string CPlayer::SaveFileBase() const
{
    // The file the save came from, so that a save whose "userinfo" names another user (a copied
    // file) never writes over that user's save.
    if (savePath_.size() > 4 && bren::HasSuffixNoCase(savePath_, ".sav"))
        return savePath_.substr(0, savePath_.size() - 4);
    return GetName();
}

bool CPlayer::WriteSave(bool playTime, const std::vector<std::int32_t>* leaveOut)
{
    // Kills are flushed before the document is built, so that the enemy log goes into it with
    // current counts.
    FlushKills();
    bren::XmlNodeRef root = BuildSaveDocument(playTime, leaveOut, nullptr);
    if (!WriteSaveFile(SaveFileBase(), root, *saveVersion_))
        return false;
    // Changed only after a successful write; until then the player keeps the version of the file
    // that is really on disk.
    saveVersion_ = ProgramVersion();
    return true;
}

// Saves a checkpoint, not the whole running state: the stored file is read into a second player,
// the active hero's bags and summary are merged into it, and that copy is written back. Other
// progress held in memory goes to disk through WriteSave instead.
bool CPlayer::Save()
{
    bren::StreamRef stream = OpenSaveStream(savePath_);
    if (stream.empty())
        return LogSaveFailed(userName_, 1493);
    // A lent hero's bags are not the user's: there is nothing of theirs to keep.
    if (!activeHero_.empty() && IsHeroLent(activeHero_->GetId()))
        return true;
    try {
        CPlayer copy(stream, savePath_, 0);
        // A copy that did not load fully must never be written over the stored save.
        if (copy.GetSeatIndex() < 0)
            return LogSaveFailed(userName_, 1500);
        // Without an active hero nothing is merged, and the stored content is written again with
        // the program's version.
        bren::XmlNodeRef root = copy.BuildSaveDocument(false, nullptr, activeHero_.empty() ? nullptr : activeHero_.get(0));
        if (!WriteSaveFile(copy.SaveFileBase(), root, *copy.saveVersion_))
            return LogSaveFailed(copy.GetName(), 1510);
        copy.saveVersion_ = ProgramVersion();
        return true;
    } catch (...) {
        bren::LogCaughtException();
    }
    // Reached only after an exception was caught and logged above.
    return LogSaveFailed(userName_, 1515);
}

bool CPlayer::Reload()
{
    // Opened before anything is cleared, so a missing file throws while the player is still whole.
    bren::StreamRef stream = OpenSaveStream(savePath_);
    bren::ThrowIfNotFound(stream, savePath_);
    const std::int32_t seat = seatIndex_;
    const std::uint8_t mode = gameMode_;
    const std::string board = GetCurrentBbs().name;
    const std::int32_t state = onlineState_;
    onlineState_ = kOnlineStateLoggedIn;
    const std::int32_t heroId = activeHero_.empty() ? kActiveHero : activeHero_->GetId();
    // A copy is needed because Reset clears savePath_ before Load uses it.
    const std::string path = savePath_;
    Reset();
    // By now the old state is gone: on failure the player stays unloaded, and board, hero and mode
    // are not put back.
    if (!Load(stream, path, seat))
        return false;
    SetCurrentBbs(board);
    if (state == kOnlineStateBoardEntered)
        onlineState_ = kOnlineStateBoardEntered;
    // The hero can be selected only now, since Reset dropped all heroes and Load built new ones.
    // It is found by its id, as the old object is no longer the player's.
    if (heroId != kActiveHero)
        SelectHero(heroId);
    // Restored last, because Reset and BeginLoad both set the mode to 0.
    gameMode_ = mode;
    return true;
}

void CPlayer::Reset()
{
    // Nested readings end first, while the objects that do the reading still exist; the clears
    // below release them.
    EndReading();
    savePath_.clear();
    playStart_ = 0;
    playTime_ = 0;
    payed_ = 0;
    gameMode_ = 0;
    *saveVersion_ = CSaveVersion();
    for (auto& set : optionSets_)
        set = COptionSettings();
    heroes_.clear();
    itemStores_.clear();
    lentHeroes_.clear();
    registerVars_.Clear();
    globalVars_.Clear();
    localVars_.Clear();
    ResetSeat();
    userName_.clear();
    onlineId_ = -1;
    // A state past logged in falls back to logged in, so the login outlasts a reset but an entered
    // board does not. Reload puts that one back itself.
    onlineState_ = std::clamp<std::int32_t>(onlineState_, kOnlineStateNone, kOnlineStateLoggedIn);
    exploredMaps_.clear();
    // A reload must not keep a score record that only the memory held.
    scores_.clear();
    // Comes after the heroes, stores and maps were released, so that textures only they used can
    // be collected.
    CollectUnusedTextures();
}

bool CPlayer::Rename(std::int32_t onlineId, const std::string& name)
{
    if (seatIndex_ < 0)
        return false;
    // An empty name keeps the present one, so the call can also change the online id alone.
    const std::string effective = name.empty() ? userName_ : name;
    // A name becomes a file: it must stay one file of the save folder and not be "system".
    if (UserSavePath(effective).empty() || (!IsUsableUserName(effective) && effective != userName_)) {
        bren::WriteLog("Invalid:" + effective);
        return false;
    }
    // Kept for the way back, since WriteSave takes the name, id and path from the fields and they
    // must be changed before it is known whether the write succeeds.
    const std::int32_t oldId = onlineId_;
    const std::string oldName = userName_;
    const std::string oldPath = savePath_;
    // Kept relative to the save folder, so that Reload and Save find the new file.
    const std::string newPath = effective + ".sav";
    // The file the save came from is the one renamed (a copied save names another user, whose
    // file is never touched); a change of letter case only names the same file.
    const bool sameFile = bren::CompareNoCase(newPath.c_str(), oldPath.c_str()) == 0;
    if (!sameFile && bren::FileExists(UserSavePath(effective))) {
        bren::WriteLog("Exists:" + effective);
        return false;
    }
    onlineId_ = onlineId;
    userName_ = effective;
    savePath_ = newPath;
    if (WriteSave(false, nullptr)) {
        // The old file is moved only once the new one is written, so a failure never leaves the
        // user without a save. "a.sav" becomes "a.sav.rn.bak", replacing an earlier backup of that
        // name.
        if (!sameFile && IsSafeSaveName(oldPath)) {
            const std::string old = GetSaveFolder() + oldPath;
            if (bren::FileExists(old))
                MoveFileExA(old.c_str(), (old + ".rn.bak").c_str(), MOVEFILE_REPLACE_EXISTING);
        }
        return true;
    }
    // Thrown and caught on the spot because ReportCaughtException works on the exception being
    // handled.
    try {
        throw bren::Common::CException(bren::FormatString("Failed Save:%s", savePath_.c_str()));
    } catch (...) {
        bren::ReportCaughtException();
    }
    // All three fields go back together, so that a later save still writes to the old file under
    // the old name.
    onlineId_ = oldId;
    userName_ = oldName;
    savePath_ = oldPath;
    return false;
}

} // namespace thv
