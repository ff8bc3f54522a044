/*
 * Builds pages of enemy rows from the dictionary records and the player's log, and lets the player
 * choose a type, then an enemy whose model and details are shown. The constructor makes the
 * widgets and rows once; after that OnTypes and OnList take the keys and pass the active flag
 * between selector_ and list_. RefreshList fills the list from the chosen page, and both ShowModel
 * and DrawOverlays work from the row CurrentRow returns. How much a row tells depends on its log
 * entry and on IsKnown.
 */
#include "game/ui/info_windows/dictionary_window.h"

#include <algorithm>
#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/dynamic_buffer.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/item/item.h"
#include "game/player/option_settings.h"
#include "game/player/player.h"
#include "game/ui/menus/side_menu.h"
#include "game/world/visual/model_visual.h"
#include "game/world/visual/visual_by_name.h"

namespace thv {

namespace {

constexpr std::int32_t kSelectorWidth = 166;
constexpr std::int32_t kDetailRows = 7;
constexpr std::int32_t kNameRun = 18;
constexpr std::int32_t kRowNameRun = 16;
// A drop slot of the id stands for the enemy's own mob core.
constexpr std::int32_t kOwnMobCore = -1;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

const char* MobClassSuffix(std::uint32_t mobFlag)
{
    static const char* const kSuffixes[] = {"1", "2", "3", "4", "5", "6"};
    // The lowest set bit decides: 0x4000 gives "1", 0x8000 gives "2", up to 0x80000 for "6";
    // 0x18000 has two of the bits and gives "2".
    for (std::uint32_t i = 0; i < 6; ++i)
        if (mobFlag & (0x4000u << i))
            return kSuffixes[i];
    return "unknown";
}

const char* SenseSuffix(std::uint32_t flags)
{
    const bool sight = (flags & kEnemySight) != 0;
    const bool hearing = (flags & kEnemyHearing) != 0;
    return sight && hearing ? "both" : sight ? "sight" : hearing ? "hearing" : "unknown";
}

std::string DropLine(const CEnemyRecord& record, const CEnemyLogEntry* entry, std::size_t slot)
{
    const std::int32_t id = record.drops[slot].itemId;
    // Dashes stand for an unlogged enemy or an empty slot, question marks for a drop whose count
    // in the log is below 1.
    if (entry == nullptr || id == 0)
        return std::string(kNameRun, '-');
    if (entry->GetDrops()[slot] < 1)
        return std::string(kNameRun, '?');
    // The enemy's own core carries its name.
    if (id == kOwnMobCore)
        return GetEnemyName(record);
    try {
        // The enemy's own core must be handled before this, as -1 cast to unsigned would be looked
        // up as item 4294967295.
        return GetItemName(static_cast<std::uint32_t>(id));
    } catch (const bren::Common::CException&) {
        // The core of an enemy the table does not hold: the page still draws.
        return "unknown";
    }
}

} // namespace

std::uint8_t MonsterTypeOf(const CEnemyRecord& record) { return record.byte3; }

D3DXVECTOR3 ModelOffsetOf(const CEnemyRecord& record)
{
    float xyz[3];
    // The three floats lie in value2 as raw data, which must hold at least 12 bytes; copying them
    // out needs no alignment.
    std::memcpy(xyz, record.value2.data(), sizeof(xyz));
    return D3DXVECTOR3(xyz[0], xyz[1], xyz[2]);
}

// An enemy without a log entry shows 16 question marks and no number; a logged one shows its place
// on the page, as in "007 Name".
CDictionaryRow::CDictionaryRow(const CEnemyRecord& record, const bren::ref_object<CEnemyLogEntry>& entry,
                               std::int32_t position)
    : CGuiTextItem(entry.empty() ? std::string(kRowNameRun, '?')
                                 : bren::FormatString("%03d %s", position, GetEnemyName(record).c_str()),
                   0, 0),
      record_(record), entry_(entry)
{
}

bool CDictionaryRow::IsKnown() const
{
    if (entry_.empty())
        return false;
    // Logged enemies of types 3 and 4 are known from the start, those of type 2 after 5 kills and
    // the others after 10.
    const std::uint8_t type = MonsterTypeOf(record_);
    if (type == 3 || type == 4)
        return true;
    return entry_->GetKills() >= (type == 2 ? 5 : 10);
}

// ---------------------------------------------------------------------------------------------

CDictionaryWindow::CDictionaryWindow(CPlayerBase& player) : CScriptWindow(player)
{
    // The detail page needs seven 12-pixel rows inside the box.
    box_ = MakeDescriptionBox();
    box_->SetContentHeight(kDetailRows * kRowStep);
    // The position is set after the content height because it needs the final box height; the box
    // then ends at the bottom edge, 480.
    box_->SetPosition(box_->GetX(), 480 - box_->GetHeight());
    selector_.reset(new CGuiSelector(0, 0, kSelectorWidth, WindowLayout::kSelectorHeight, ""));
    list_.reset(new CGuiList(true, true, 0, 0, kSelectorWidth, 0));
    bren::ref_object<CGuiTickerLabel> ticker = MakeHelpTicker(LookupText("inf_dictionary"));
    selector_->SetPosition(ticker->GetX(), ticker->GetY() + ticker->GetHeight() + WindowLayout::kGap);
    selector_->SetChoices(LookupText("mobtypes"));
    selector_->SetActive(true);
    list_->SetPosition(selector_->GetX(), selector_->GetY() + selector_->GetHeight() + WindowLayout::kGap);
    list_->SetHeight(468 - ticker->GetHeight() - selector_->GetHeight() - box_->GetHeight());
    // The layout is in pixels of a 640 by 480 screen, the view in fractions. Its right edge lies
    // at 576 / 640 = 0.9 wherever the list ends.
    const float listRight = static_cast<float>(list_->GetX() + list_->GetWidth());
    view_.reset(new CGuiModelView(listRight / 640.0f, static_cast<float>(ticker->GetY() + ticker->GetHeight()) / 480.0f,
                                  (576.0f - listRight) / 640.0f,
                                  static_cast<float>(480 - ticker->GetHeight() - box_->GetHeight()) / 480.0f));
    AddHandle(view_);
    AddHandle(box_);
    AddHandle(ticker);
    AddHandle(selector_);
    AddHandle(list_);

    const std::vector<CEnemyRecord> records = ReadEnemyDictionary();
    // Pages count from 0 and types from 1: page 0 holds the records of type 1. A record whose type
    // has no page is left out.
    for (std::int32_t page = 0; page < kPageCount; ++page)
        pages_[static_cast<std::size_t>(page)] = BuildPage(player.GetEnemyLog(), records, static_cast<std::uint8_t>(page + 1));
    RefreshList();
    SetState(&CDictionaryWindow::OnStart);
}

CDictionaryWindow::~CDictionaryWindow() = default;

bren::ref_object<CDictionaryWindow> CDictionaryWindow::Create(CPlayerBase& player)
{
    return bren::ref_object<CDictionaryWindow>(new CDictionaryWindow(player));
}

std::vector<DictionaryRowRef> CDictionaryWindow::BuildPage(const CPlayerBase::EnemyLog& log,
                                                            const std::vector<CEnemyRecord>& records, std::uint8_t type)
{
    std::vector<const CEnemyRecord*> chosen;
    for (const CEnemyRecord& record : records)
        if (MonsterTypeOf(record) == type)
            chosen.push_back(&record);
    // A stable sort keeps enemies with equal fileWord in the order of the table.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const CEnemyRecord* a, const CEnemyRecord* b) { return a->fileWord < b->fileWord; });
    std::vector<DictionaryRowRef> rows;
    for (const CEnemyRecord* record : chosen) {
        auto it = log.find(record->id);
        const bren::ref_object<CEnemyLogEntry> entry = it != log.end() ? it->second : bren::ref_object<CEnemyLogEntry>();
        // The number counts unlogged enemies too, so with the first and third logged the page
        // reads 001, question marks, 003.
        rows.emplace_back(new CDictionaryRow(*record, entry, static_cast<std::int32_t>(rows.size()) + 1));
    }
    return rows;
}

void CDictionaryWindow::RefreshList()
{
    list_->Clear();
    const std::int32_t page = selector_->index;
    if (page < 0 || page >= kPageCount)
        return;
    for (const DictionaryRowRef& row : pages_[static_cast<std::size_t>(page)])
        list_->AppendItem(ListItemRef(row));
}

CDictionaryRow* CDictionaryWindow::CurrentRow() const
{
    if (list_->IsEmpty())
        return nullptr;
    ListItemRef item = list_->GetItem(-1);
    // The cast holds because RefreshList fills the list with rows of this class. The pointer
    // outlives the local reference, as pages_ holds the row too.
    return static_cast<CDictionaryRow*>(item.get(0));
}

void CDictionaryWindow::ShowModel()
{
    if (view_.empty())
        return;
    // The front view comes first: PlaceModel turns the camera from where it stands, so the turns
    // made for the last enemy would add up.
    view_->RaiseEvent(CGuiModelView::EVENT_FRONT);
    const CDictionaryRow* row = CurrentRow();
    VisualRef visual;
    if (row != nullptr && row->GetEntry() != nullptr) {
        try {
            visual = LoadVisualByName(row->GetRecord().visualName);
        } catch (const bren::Common::CException& e) {
            // A missing model shows nothing; the page still reads.
            bren::WriteLog("Failed Load:" + row->GetRecord().visualName, e.Text());
        }
        if (!visual.empty())
            PlaceModel(ModelOffsetOf(row->GetRecord()));
    }
    // An unlogged enemy or a failed load gets an empty model, which also takes the previous enemy
    // off the view.
    if (visual.empty())
        visual.reset(new CModelVisual());
    view_->SetVisual(visual);
}

void CDictionaryWindow::ClearModel()
{
    if (!view_.empty())
        view_->SetVisual(VisualRef(new CModelVisual()));
}

void CDictionaryWindow::PlaceModel(const D3DXVECTOR3& at)
{
    view_->GetCameraNode().SetPositionIn(nullptr, D3DXVECTOR3(0.0f, 1.5f, -9.0f));
    view_->GetFocusNode().SetPositionIn(nullptr, D3DXVECTOR3(0.0f, 3.0f, 0.0f));
    view_->GetVisualNode().SetPositionIn(nullptr, at);
    // Three turns of 5 degrees set the camera 15 degrees off the front view.
    for (int i = 0; i < 3; ++i)
        view_->RaiseEvent(CGuiModelView::EVENT_TURN_RIGHT);
}

void CDictionaryWindow::OnStart() { SetState(&CDictionaryWindow::OnTypes); }

void CDictionaryWindow::OnTypes()
{
    const std::uint32_t bits = ReadCommands();
    if (bits & kCommandConfirm) {
        // An empty page has no enemy to show.
        if (list_->IsEmpty()) {
            Refuse();
            return;
        }
        // DrawOverlays draws the details only while the list is active, so this switch also brings
        // up the detail page; OnList reverses it on cancel.
        selector_->SetActive(false);
        list_->SetActive(true);
        ShowModel();
        SetState(&CDictionaryWindow::OnList);
        PlaySe(kSeAccept);
    } else if (bits & kCommandCancel) {
        PlaySe(kSeBack);
        SetState(&CDictionaryWindow::OnClose);
    } else if (selector_->HandleKeys(bits)) {
        RefreshList();
        PlaySe(kSeCursor);
    }
}

void CDictionaryWindow::OnList()
{
    PollMenuInput(GetInput());
    std::uint32_t bits = GetMenuInput(GetInput(), true, false);
    // Held buttons are added to the menu input, so the camera turns 5 degrees on every frame the
    // button stays down, 60 degrees in 12 frames.
    bits |= GetInput().GetHeldPadButtons(0) & (kCommandPageBack | kCommandPageForward);
    if (bits & kCommandCancel) {
        list_->SetActive(false);
        selector_->SetActive(true);
        SetState(&CDictionaryWindow::OnTypes);
        ClearModel();
        PlaySe(kSeBack);
    } else if (bits & (kCommandPageBack | kCommandPageForward)) {
        if (view_.empty())
            return;
        // Page back wins when both buttons are down.
        std::int32_t turn = (bits & kCommandPageBack) ? CGuiModelView::EVENT_TURN_LEFT : CGuiModelView::EVENT_TURN_RIGHT;
        // Record 0 of the user; a further seat answers with its own seat's record.
        if (GetPlayer().GetOptionSettings(0).cameraRotationInverse)
            turn = turn == CGuiModelView::EVENT_TURN_LEFT ? CGuiModelView::EVENT_TURN_RIGHT : CGuiModelView::EVENT_TURN_LEFT;
        view_->RaiseEvent(turn);
    } else if (list_->HandleCursorKeys(bits, true)) {
        ShowModel();
        PlaySe(kSeCursor);
    }
}

void CDictionaryWindow::OnClose()
{
    // Unlike the other windows the dictionary closes without a fade.
    SetStateHandler(nullptr);
    // CDictionaryTask looks for this release after updating the window and removes itself on the
    // following frame.
    ReleaseHandle();
}

void CDictionaryWindow::Draw(std::int32_t x, std::int32_t y)
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    if (!d3d.dynamicVertexBuffer.empty())
        d3d.dynamicVertexBuffer->SetStreamSource(0);
    CScriptWindow::Draw(x, y);
}

// Collects the texts with their cells and draws nothing; DrawOverlays turns column, line and dx
// into pixels. A log entry is enough for the name, the kills and the drops found, while class,
// sense, ranks and resistances wait until the enemy is known.
std::vector<CDictionaryWindow::DetailText> CDictionaryWindow::DetailTexts(const CDictionaryRow& row)
{
    const CEnemyRecord& record = row.GetRecord();
    const CEnemyLogEntry* entry = row.GetEntry();
    const bool known = row.IsKnown();
    std::vector<DetailText> out;
    auto add = [&out](std::int32_t column, std::int32_t line, std::int32_t dx, std::string text,
                      std::uint32_t colour = kWhite) { out.push_back({column, line, dx, std::move(text), colour}); };

    add(0, 0, 0, entry ? GetEnemyName(record) : std::string(kNameRun, '?'));
    const std::string mobClass = known ? MobClassSuffix(record.mobFlag) : "unknown";
    // This text and the two below it are padded to 17 characters (10 + 7, 5 + 12, 10 + 7), which
    // lines up their right ends in a font of fixed width.
    add(0, 4, 0,
        bren::FormatString("%-10s%7s", LookupText("mobtype").c_str(), LookupText("atrib_mob" + mobClass).c_str()));
    const std::string sense = known ? SenseSuffix(record.flags) : "unknown";
    add(0, 5, 0, bren::FormatString("%-5s%12s", LookupText("sence").c_str(), LookupText("sence_" + sense).c_str()));
    add(0, 6, 0, bren::FormatString("%-10s%7d", LookupText("killcount").c_str(), entry ? entry->GetKills() : 0));

    static const std::pair<const char*, std::size_t> kStats[] = {
        {"hp", 0}, {"physical_atk", 2}, {"physical_def", 4}, {"magic_atk", 5}, {"magic_def", 7}};
    std::int32_t line = 2;
    for (const auto& [key, index] : kStats) {
        add(1, line, 0, LookupText(key));
        const std::string rank = RankLetter(record.stats[index], known);
        add(1, line, 90, bren::FormatString("%2s", rank.c_str()), RankColour(rank));
        ++line;
    }

    static const char* const kResistances[] = {"rfire", "rwater", "rwind", "rsoil", "rlight", "rdark"};
    std::string labels;
    for (const char* key : kResistances)
        labels += (labels.empty() ? "" : "\n") + LookupText(std::string("atrib_") + key);
    // The labels are one text of six lines, the known values six texts on rows 1 to 6; they line
    // up as long as a text of several lines advances by kRowStep.
    add(2, 1, 0, labels);
    if (known) {
        // The resistances are read from stats[8] to stats[13]; 25 prints as +25%, padded on the
        // left to six characters.
        for (std::int32_t i = 0; i < 6; ++i)
            add(2, 1 + i, 72, bren::FormatString("%+5d%%", static_cast<int>(record.stats[8 + static_cast<std::size_t>(i)])));
    } else {
        add(2, 1, 90, "?%\n?%\n?%\n?%\n?%\n?%");
    }

    add(3, 1, 0, LookupText("drop"));
    for (std::size_t slot = 0; slot < 3; ++slot)
        add(3, 3 + static_cast<std::int32_t>(slot), 0, DropLine(record, entry, slot));
    return out;
}

void CDictionaryWindow::DrawOverlays()
{
    const CDictionaryRow* row = CurrentRow();
    if (!list_->IsActive() || row == nullptr)
        return;
    if (text_.empty())
        text_.reset(new bren::CTextSprite(GetLargeFont(), "", 0));
    const std::int32_t left = box_->GetX() + box_->LeftBorder();
    const std::int32_t top = box_->GetY() + box_->TopBorder();
    for (const DetailText& piece : DetailTexts(*row)) {
        text_->SetText(piece.text);
        text_->SetColor(piece.colour, -1);
        // The alpha is set after the colour so that the details follow the box's alpha, although
        // the colour value has an alpha byte of its own.
        text_->SetAlpha(box_->GetDrawAlpha(), -1);
        text_->Draw(static_cast<float>(left + piece.column * kColumnStep + piece.dx),
                    static_cast<float>(top + piece.row * kRowStep), kRowStep, nullptr, true);
    }
}

} // namespace thv
