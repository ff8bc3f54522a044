#pragma once
// The pause menu's status page: the current hero in three tabs, the status panel (job, hit
// points, attack and defence, base stats, attributes, experience and money), the job skills and
// the passive skills, switched with the page buttons.
#include <array>
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/gfx/glyph_cache.h"
#include "game/ui/jobs/job_windows.h"
#include "game/ui/menus/pause_pages.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

class CHero;
class CPlayerBase;

// The colours of the panel's values.
inline constexpr std::uint32_t kStatWhite = 0xFFFFFF;
inline constexpr std::uint32_t kStatPositive = 0x80FF80;
inline constexpr std::uint32_t kStatNegative = 0xFF8080;
inline constexpr std::uint32_t kStatAtLimit = 0xFFC040;

// One run of text the panel draws: where, in which colour, what.
struct CStatusText {
    std::int32_t x;
    std::int32_t y;
    std::uint32_t colour;
    std::string text;
};

// The drawing steps of the panel; each draws through the sink (the label's text sprite on
// screen, a recorder in tests). A negative limit means no limit.
class CStatusTextSink {
public:
    virtual ~CStatusTextSink() = default;
    virtual void Put(const CStatusText& text) = 0;
};
void DrawSignedValue(CStatusTextSink& sink, std::int32_t x, std::int32_t y, std::int32_t value, char unit,
                     bool signedDisplay, std::int32_t limit);
void DrawStatusValueLine(CStatusTextSink& sink, std::int32_t x, std::int32_t y, std::int32_t full,
                         const std::string& key);
void DrawBaseStatLine(CStatusTextSink& sink, std::int32_t x, std::int32_t y, std::int32_t base, std::int32_t full,
                      std::int32_t bonus, const std::string& name);
void DrawAttributeLine(CStatusTextSink& sink, std::int32_t x, std::int32_t y, std::int32_t base, std::int32_t full,
                       const std::string& label, std::int32_t limit);
// The bonus of the hero's equipment to the six base stats.
std::array<std::int32_t, 6> EquipmentStatBonus(const CHero& hero);
// Every text of the panel for the hero at the inner origin.
void DrawHeroStatus(CStatusTextSink& sink, CHero& hero, std::int32_t x, std::int32_t y);

class CHeroStatusPanel : public CGuiLabel {
public:
    explicit CHeroStatusPanel(CHero* hero);
    void DrawContent() override;
    CHero* GetHero() const { return hero_; }

private:
    CHero* hero_;
};

class CStatusPage : public CStatePage<CStatusPage> {
public:
    explicit CStatusPage(CPauseMenu& owner);
    ~CStatusPage() override;

    void Update() override;
    void Render() override;
    void HandleInput();
    void ShowTab(char tab, bool on);
    // 's', 'j' or 'p'.
    char GetCurrentTab() const;

    CHeroStatusPanel& GetPanel() { return *panel_; }
    CGuiPageArrows& GetArrows() { return arrows_; }
    CGuiLabel& GetNameLabel() { return nameLabel_; }

private:
    CGuiPageArrows arrows_;
    CGuiLabel nameLabel_;
    bren::ref_object<CHeroStatusPanel> panel_;
    // The job-skill and passive windows in their in-page form.
    bren::ref_object<CJobSkillWindow> jobSkills_;
    bren::ref_object<CPassiveWindow> passives_;
};

} // namespace thv
