/*
 * Turns item and character attributes into coloured rows of text drawn through one shared sprite.
 * An attribute group supplies six labels with their stat flags; each flag is read from the item or
 * the parameter block, SignedValueText turns the number into text and colour, and CPanelText puts
 * it on screen. Text and colour are state of that single sprite, so a value must be formatted and
 * drawn before the next one is formatted. The labels go last, as one multi-line string. Without a
 * registered font there is no sprite, and the text calls do nothing.
 */
#include "game/item/info_panel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "framework/core/exception.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/item/equipment_item.h"
#include "game/item/mob_core.h"
#include "game/ui/widgets/widgets.h"
#include "game/world/combat/param_block.h"

namespace thv {

CItem& CInfoPanel::Item() const
{
    // Pages that need an item rely on this throw instead of testing the handle themselves.
    if (item_.empty())
        throw bren::Common::CNullPointerException("null");
    return *item_.get(0);
}

const std::string& GetDashLine()
{
    static const std::string line(18, '-');
    return line;
}

// Formats into a stack buffer first and allocates only when the result does not fit. A formatting
// error gives an empty string.
std::string FormatPanel(const char* format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0)
        return {};
    // The returned length excludes the terminator, so 511 characters still fit in the buffer and
    // 512 take the second pass.
    if (static_cast<std::size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<std::size_t>(n));
    // One extra byte holds the terminator that vsnprintf writes; the resize below drops it again.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    // The first pass used up the argument list, so it has to be started afresh before it is read
    // again.
    va_start(args, format);
    std::vsnprintf(out.data(), out.size(), format, args);
    va_end(args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// ---- the panel's sprite --------------------------------------------------------------------

CPanelText::CPanelText(std::uint8_t alpha) : alpha_(alpha)
{
    bren::CGlyphCache* font = WidgetFont("large");
    // Returning here leaves sprite_ empty, the state in which Sprite() answers null and every
    // other method skips its work.
    if (!bren::IsFontRegistered(font))
        return;
    sprite_.reset(new bren::CTextSprite(font, "", 0));
    sprite_->SetRgb(0xffffff, -1);
}

void CPanelText::SetText(const std::string& text)
{
    if (bren::CTextSprite* s = Sprite())
        s->SetText(text);
}

void CPanelText::SetColour(std::uint32_t argb)
{
    // The top byte is masked off because fading comes from alpha_ at draw time, not from the
    // colour.
    if (bren::CTextSprite* s = Sprite())
        s->SetRgb(argb & 0xffffffu, -1);
}

void CPanelText::Draw(std::int32_t x, std::int32_t y)
{
    if (bren::CTextSprite* s = Sprite())
        s->DrawFaded(static_cast<float>(x), static_cast<float>(y), alpha_, -1, nullptr, true);
}

void CPanelText::DrawText(std::int32_t x, std::int32_t y, const std::string& text, std::uint32_t argb)
{
    if (Sprite() == nullptr)
        return;
    SetText(text);
    SetColour(argb);
    Draw(x, y);
    // Restoring white lets a later plain Draw start from a known colour. FormatSignedValue does
    // not restore it, so its colour stays until the next change.
    if (argb != kPanelWhite)
        SetColour(kPanelWhite);
}

// ---- signed values -------------------------------------------------------------------------

std::pair<std::string, std::uint32_t> SignedValueText(std::int32_t width, const std::string& suffix,
                                                      std::int32_t value, bool isSigned, bool highlightNonzero,
                                                      std::int32_t limit)
{
    // Clamping comes before formatting and colouring, so both see the limited value: with limit
    // 100, 130 becomes "+100%" and is coloured gold. A negative limit turns this off.
    if (limit >= 0)
        value = std::clamp(value, -limit, limit);
    std::string body;
    // Zero is handled apart because "%+d" would print it as "+0".
    if (value == 0)
        body = "0" + suffix;
    else
        body = FormatPanel(isSigned ? "%+d" : "%d", value) + suffix;
    // The width covers sign, digits and suffix together: 7 with "%" and width 5 gives "  +7%". A
    // longer text is not cut.
    std::string text = FormatPanel("%*s", width, body.c_str());
    std::uint32_t colour = kPanelWhite;
    if (isSigned && value != 0) {
        // Highlighting takes precedence over the sign and the limit, so a negative bonus is lime
        // too. Unsigned values and zero stay white.
        if (highlightNonzero)
            colour = kPanelLime;
        else if (value > 0)
            colour = limit >= 0 && value >= limit ? kPanelGold : kPanelGreen;
        else
            colour = kPanelPink;
    }
    return {std::move(text), colour};
}

void FormatSignedValue(bren::CTextSprite& sprite, std::int32_t width, const std::string& suffix, std::int32_t value,
                       bool isSigned, bool highlightNonzero, std::int32_t limit)
{
    auto [text, colour] = SignedValueText(width, suffix, value, isSigned, highlightNonzero, limit);
    sprite.SetText(text);
    sprite.SetRgb(colour & 0xffffffu, -1);
}

// With no sprite the value is not even formatted, so callers need no test of their own.
void FormatSignedValue(CPanelText& text, std::int32_t width, const std::string& suffix, std::int32_t value,
                       bool isSigned, bool highlightNonzero, std::int32_t limit)
{
    if (bren::CTextSprite* s = text.Sprite())
        FormatSignedValue(*s, width, suffix, value, isSigned, highlightNonzero, limit);
}

// ---- attribute groups ----------------------------------------------------------------------

std::vector<AttributeEntry> GetAttributeGroup(std::int32_t group)
{
    static const char* const kElements[] = {"fire", "water", "wind", "soil", "light", "dark"};
    static const std::vector<AttributeEntry> stats = {{"Str", 0x4},  {"Dex", 0x8},  {"Vit", 0x10},
                                                      {"Int", 0x20}, {"Con", 0x40}, {"Men", 0x80}};
    // Group 0 and any number outside 1-3 get the stats, so the result is never empty.
    if (group <= 0 || group > 3)
        return stats;
    // The names are looked up on each call: the string table belongs to the installation loaded now.
    std::vector<AttributeEntry> entries;
    for (std::uint32_t i = 0; i < 6; ++i) {
        std::string key;
        // Elements and resistances share the flags 0x100 to 0x2000, which is why
        // DrawParamAttributeGroup has to translate them for group 2. Mob types follow on with
        // 0x4000 to 0x80000.
        std::uint32_t flag = 0x100u << i;
        if (group == 1)
            key = std::string("atrib_") + kElements[i];
        else if (group == 2)
            key = std::string("atrib_r") + kElements[i];
        else {
            key = "atrib_mob" + std::to_string(i + 1);
            flag = 0x4000u << i;
        }
        entries.push_back({LookupText(key), flag});
    }
    return entries;
}

std::int32_t AttributeGroupLimit(std::int32_t group) { return group >= 0 && group <= 3 ? 100 : -1; }

namespace {

std::int32_t StatValue(const CItem& item, std::uint32_t flag)
{
    const auto* stats = dynamic_cast<const CStatItem*>(&item);
    // An item without stats counts as 0, so comparing against one shows the full value.
    if (stats == nullptr)
        return 0;
    const CItemStatEntry& entry = EntryForFlagBit(stats->GetStats(), flag);
    return entry.base + entry.bonus;
}

std::string Labels(const std::vector<AttributeEntry>& entries)
{
    std::string labels;
    for (const AttributeEntry& e : entries)
        labels += e.text + "\n";
    return labels;
}

} // namespace

// The first matching case decides each row: a mob core ignores the compared item, a comparison
// shows the plain difference, and only equipment without a comparison shows its set bonus.
void DrawItemAttributeGroup(CPanelText& text, const ItemRef& item, std::int32_t group, const ItemRef& compared,
                            std::int32_t x, std::int32_t y)
{
    if (item.empty())
        throw bren::Common::CNullPointerException("null");
    const CItem& it = *item.get(0);
    const CMobCoreRecord* core = it.AsMobCore();
    const auto* equipment = dynamic_cast<const CEquipmentItem*>(&it);
    const std::int32_t column = x + ((core != nullptr && group == 2) ? 60 : 72);
    const std::vector<AttributeEntry> entries = GetAttributeGroup(group);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint32_t flag = entries[i].flag;
        const std::int32_t row = y + TextRowY(static_cast<std::int32_t>(i));
        std::int32_t v = StatValue(it, flag);
        if (core != nullptr) {
            // A mob core's value is its record's base stat plus the stats of the item itself.
            v += core->GetBaseStat(flag);
            if (group != 2) {
                // The rank is taken from the unscaled sum, while the number beside it is the
                // scaled one. The letter is drawn 24 pixels in, over the gap in "%3d(  )", four
                // characters at 6 pixels each.
                const char* rank = RankLetter(v, true);
                text.DrawText(column + 24, row, FormatPanel("%2s", rank), RankColour(rank));
                text.DrawText(column, row, FormatPanel("%3d(  )", LevelScaledValue(static_cast<float>(v), 30)));
            } else {
                FormatSignedValue(text, 5, "%", v, true, false, -1);
                text.Draw(column, row);
            }
        } else if (!compared.empty()) {
            // No limit is passed, so a difference is neither clamped nor turned gold.
            FormatSignedValue(text, 5, "%", v - StatValue(*compared.get(0), flag), true, false, -1);
            text.Draw(column, row);
        } else if (equipment != nullptr) {
            const std::int32_t bonus = equipment->GetSetBonus() != nullptr ? equipment->GetSetBonusValue(flag) : 0;
            // The set bonus in parentheses beside the value, which keeps its column either way.
            if (bonus != 0) {
                FormatSignedValue(text, 5, "%", bonus, true, true, -1);
                text.Draw(column, row);
                // At 6 pixels a character, the opening bracket falls just left of the
                // five-character bonus and the closing one just right of it. The bonus is drawn
                // separately because it has its own colour.
                text.DrawText(column - 6, row, FormatPanel("(%*s", 6, ")"));
            }
            FormatSignedValue(text, 5, "%", v, true, false, 100);
            text.Draw(column - 36, row);
        } else {
            FormatSignedValue(text, 5, "%", v, true, false, -1);
            text.Draw(column, row);
        }
    }
    text.DrawText(x, y, Labels(entries));
}

void DrawItemAttributeGroup(CPanelText& text, const ItemRef& item, std::int32_t group, std::int32_t x, std::int32_t y)
{
    DrawItemAttributeGroup(text, item, group, ItemRef(), x, y);
}

// Each row sums the slot's base and its bonus. Unlike the item version, the limit follows the
// group and applies to the bonus as well as the total.
void DrawParamAttributeGroup(CPanelText& text, std::int32_t x, std::int32_t y, std::int32_t group,
                             const std::string& suffix, CParamBlock& block)
{
    const std::int32_t limit = AttributeGroupLimit(group);
    const std::vector<AttributeEntry> entries = GetAttributeGroup(group);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The block keeps resistances under flags of their own, so the group's element flag is
        // mapped first; used directly it would read the element's slot.
        const std::uint32_t flag = group == 2 ? ResistanceFlagOf(entries[i].flag) : entries[i].flag;
        const std::int32_t row = y + TextRowY(static_cast<std::int32_t>(i));
        CParamSlot& slot = block.GetSlot(flag);
        const std::int32_t bonus = slot.GetTotal();
        const std::int32_t total = slot.base + bonus;
        if (group == 0) {
            const std::uint32_t colour = total > 0 ? kPanelGreen : total < 0 ? kPanelPink : kPanelWhite;
            // Stats show no plus sign, suffix, limit or separate bonus; the trailing space keeps
            // them five characters wide like the other groups.
            text.DrawText(x + 36, row, FormatPanel("%4d ", total), colour);
            continue;
        }
        if (bonus != 0) {
            FormatSignedValue(text, 5, suffix, bonus, true, true, limit);
            text.Draw(x + 72, row);
            text.DrawText(x + 66, row, FormatPanel("(%*s", 6, ")"));
        }
        // The total is clamped after the sum: base 90 and bonus 30 with suffix "%" show "+100%" in
        // gold beside a bonus of "+30%".
        FormatSignedValue(text, 5, suffix, total, true, false, limit);
        text.Draw(x + 36, row);
    }
    text.DrawText(x, y, Labels(entries));
}

void DrawEquipmentHeader(CPanelText& text, std::int32_t x, std::int32_t y, const std::string& name,
                         std::uint32_t colour, const ItemRef& item, const ItemRef& compared)
{
    const CEquipRecord* record = item.empty() ? nullptr : item->AsEquipment();
    // An item that is not equipment throws just like an empty handle, and does so before anything
    // is drawn.
    if (record == nullptr)
        throw bren::Common::CNullPointerException("null");
    text.DrawText(x, y, name, colour);
    DrawItemAttributeGroup(text, item, 0, compared, x + TextColumnX(2), y + TextRowY(1));
    // Weapons show mob types, rings elements and all other equipment resistances, in the fourth
    // column at x + 345; the stats stand in the third at x + 230.
    const std::int32_t group = record->IsWeapon() ? 3 : record->IsRing() ? 1 : 2;
    DrawItemAttributeGroup(text, item, group, compared, x + TextColumnX(3), y + TextRowY(1));
}

} // namespace thv
