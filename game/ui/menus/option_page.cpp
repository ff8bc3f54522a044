/*
 * Builds the options page from a fixed table of entries and keeps stored settings, selectors and
 * running systems in step. Each entry names a setting and supplies two conversions: initialise
 * turns the stored value into a selector position, apply turns the position back into a value and
 * stores it. The constructor makes one row per entry. HandleInput then moves between rows or
 * changes the current one, and calls apply straight after a change. The volume and tree entries
 * also pass the new value on to the sound manager or the game state.
 */
#include "game/ui/menus/option_page.h"

#include <algorithm>

#include "framework/core/utility.h"
#include "framework/sound/sound_manager.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/player/option_settings.h"
#include "game/player/player.h"
#include "game/ui/menus/pause_menu.h"

namespace thv {

namespace {

// Joins prefix and key with an underscore, so "name" and "BgmVolume" look up "name_BgmVolume". The
// page uses three families: "name" for the row label, "info" for the info line and "cnts" for the
// choices.
std::string OptionText(const char* prefix, const char* key) { return LookupText(std::string(prefix) + "_" + key); }

void ApplyPercent(COptionRow& row) { row.GetOptions().SetValue(row.GetEntry().key, OptionPercentApply(row)); }
void ApplyToggle(COptionRow& row) { row.GetOptions().SetValue(row.GetEntry().key, OptionToggleValue(row)); }
void ApplyIndex(COptionRow& row) { row.GetOptions().SetValue(row.GetEntry().key, OptionIndexValue(row)); }

} // namespace

void OptionApplyBgmVolume(COptionRow& row)
{
    // The setter stores the percentage and returns the attenuation to play at, so the conversion
    // stays in the settings. Without a sound manager the setting is still stored.
    const std::int32_t attenuation = row.GetOptions().SetBgmVolume(OptionPercentApply(row));
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        sound->SetBgmVolume(attenuation);
}

void OptionApplyVoiceVolume(COptionRow& row)
{
    const std::int32_t attenuation = row.GetOptions().SetVoiceVolume(OptionPercentApply(row));
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        sound->SetVoiceVolume(attenuation);
}

void OptionApplySeVolume(COptionRow& row)
{
    const std::int32_t attenuation = row.GetOptions().SetSeVolume(OptionPercentApply(row));
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        sound->SetSeVolume(attenuation);
}

void OptionApplyTreeRendering(COptionRow& row)
{
    COptionSettings& options = row.GetOptions();
    // Stored first, then read back from the settings, so the game state receives what the settings
    // hold and not the raw row position.
    options.SetTreeRendering(OptionToggleValue(row));
    // The renderer reads the switch from the game state.
    if (CGameState* state = CGameState::GetInstanceIfAny())
        state->treeRendering = options.treeRendering;
}

const OptionEntry* GetOptionEntries()
{
    // The order here is the order of the rows. Each entry needs apply and initialise, because the
    // page calls both without a null check; confirm may be null. The table is static, so the entry
    // pointers kept by the rows stay valid.
    static const OptionEntry entries[kOptionEntryCount] = {
        {"BgmVolume", &OptionApplyBgmVolume, &OptionSliderInit, nullptr},
        {"VoiceVolume", &OptionApplyVoiceVolume, &OptionSliderInit, nullptr},
        {"SeVolume", &OptionApplySeVolume, &OptionSliderInit, nullptr},
        {"CameraRotationInverse", &ApplyToggle, &OptionToggleInit, nullptr},
        {"CameraDistance", &ApplyPercent, &OptionSliderInit, nullptr},
        {"CameraElevation", &ApplyPercent, &OptionSliderInit, nullptr},
        {"CameraRotationAngle", &ApplyPercent, &OptionSliderInit, nullptr},
        {"MiniMapMode", &ApplyIndex, &OptionChoiceInit, nullptr},
        {"TransparencyMode", &ApplyIndex, &OptionChoiceInit, nullptr},
        {"LookAtLimit", &ApplyPercent, &OptionSliderInit, nullptr},
        {"ActionButtonJump", &ApplyToggle, &OptionToggleInit, nullptr},
        {"TreeRendering", &OptionApplyTreeRendering, &OptionToggleInit, nullptr},
        {"BbsAutoReload", &ApplyIndex, &OptionChoiceInit, nullptr},
        {"BbsSystemMsg", &ApplyIndex, &OptionChoiceInit, nullptr},
    };
    return entries;
}

std::int32_t OptionPercentApply(const COptionRow& row)
{
    const std::int32_t n = row.GetChoiceCount();
    // Fewer than two choices would make the divisor zero or negative. Otherwise position 5 of 11
    // gives 500 / 10 = 50, and position 1 of 4 gives 33, rounded down.
    if (n < 2)
        return 0;
    const std::int32_t v = row.GetIndex() * 100 / (n - 1);
    return std::clamp(v, 0, 100);
}

std::int32_t OptionToggleValue(const COptionRow& row) { return row.GetIndex() == 1 ? 1 : 0; }

std::int32_t OptionIndexValue(const COptionRow& row) { return row.GetIndex(); }

// Reverses OptionPercentApply. The added 0.005 makes up for the percentage having been rounded
// down: with 4 choices, position 1 is stored as 33, and 3 * 0.335 = 1.005 truncates back to 1,
// where 3 * 0.33 = 0.99 would fall to 0.
void OptionSliderInit(COptionRow& row)
{
    const float v = static_cast<float>(row.GetOptions().GetValue(row.GetEntry().key));
    const float n = static_cast<float>(row.GetChoiceCount());
    // Single precision: 50 of 11 steps is step 5, 55 too.
    const float scaled = v * 0.01f + 0.005f;
    const float position = (n - 1.0f) * scaled;
    row.GetSelector().SetIndex(static_cast<std::int32_t>(position));
}

// The stored value is itself the selector position, so no scaling is needed.
void OptionToggleInit(COptionRow& row) { row.GetSelector().SetIndex(row.GetOptions().GetValue(row.GetEntry().key)); }

void OptionChoiceInit(COptionRow& row) { OptionToggleInit(row); }

// ---------------------------------------------------------------------------------------------

COptionRow::COptionRow(COptionPage& page, const OptionEntry& entry, std::int32_t width)
    : page_(&page), selector_(0, 0, width, 32, OptionText("name", entry.key)), entry_(&entry)
{
}

COptionSettings& COptionRow::GetOptions() const { return page_->GetOwner().GetPlayer().GetOptionSettings(0); }

void COptionRow::Draw(std::int32_t x, std::int32_t y, const RECT*)
{
    // The clip argument goes unused: the page gives each selector the list's content rectangle
    // once, when it builds the row.
    selector_.SetPosition(x, y);
    selector_.RaiseEvent(CGuiWidget::EVENT_DRAW);
}

void COptionRow::OnSelect()
{
    selector_.SetActive(true);
    selector_.RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
}

void COptionRow::OnDeselect()
{
    selector_.SetActive(false);
    selector_.RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
}

// ---------------------------------------------------------------------------------------------

COptionPage::COptionPage(CPauseMenu& owner)
    : CStatePage(owner, &COptionPage::HandleInput), list_(true, false, 0, 0, 512, 0)
{
    // The list is created with height 0, so its height must be set before the centring below reads
    // it.
    list_.SetContentHeight(320);
    list_.SetPosition(bren::CenterOffset(640, list_.GetWidth()), bren::CenterOffset(480, list_.GetHeight()));
    // Taken from the table because the list has no rows yet; later changes of row update the text
    // in HandleInput.
    owner.SetInfoText(OptionText("info", GetOptionEntries()[0].key));
    list_.SetActive(true);
    RECT inner;
    list_.GetContentRect(inner);
    for (std::int32_t i = 0; i < kOptionEntryCount; ++i) {
        const OptionEntry& entry = GetOptionEntries()[i];
        auto* row = new COptionRow(*this, entry, list_.GetContentWidth() - 20);
        ListItemRef handle(row);
        CGuiSelector& selector = row->GetSelector();
        selector.SetShown(true);
        selector.RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
        selector.SetClipRect(inner);
        // The choices must be in place before initialise runs, since the slider conversion depends
        // on their number.
        selector.SetChoices(OptionText("cnts", entry.key));
        entry.initialise(*row);
        list_.AppendItem(handle);
    }
    Add(&list_);
}

COptionPage::~COptionPage() = default;

void COptionPage::Cancel()
{
    // Changes were stored as they were made, so leaving by cancel does not undo them.
    PlaySe(kSeBack);
    Close();
}

void COptionPage::HandleInput()
{
    // The first matching group takes the frame: decide, then cancel, then up and down, then left
    // and right. With bits 0x11, for example, the cursor does not move.
    const std::uint32_t bits = CommandBits();
    if (bits & 0x10) {
        if (!list_.IsEmpty()) {
            COptionRow& row = GetRow(list_.GetCurrentIndex());
            if (row.GetEntry().confirm)
                row.GetEntry().confirm(row);
        }
        return;
    }
    if (bits & 0x20) {
        Cancel();
        return;
    }
    if (bits & 0x3) {
        if (list_.HandleCursorKeys(bits, false)) {
            PlaySe(kSeCursor);
            GetOwner().SetInfoText(OptionText("info", GetRow(list_.GetCurrentIndex()).GetEntry().key));
        }
        return;
    }
    if ((bits & 0xC) && !list_.IsEmpty()) {
        COptionRow& row = GetRow(list_.GetCurrentIndex());
        // The selector moves first, because apply reads the new position from it. A key the
        // selector does not handle neither plays the sound nor stores anything.
        if (row.GetSelector().HandleKeys(bits)) {
            PlaySe(kSeCursor);
            row.GetEntry().apply(row);
        }
    }
}

} // namespace thv
