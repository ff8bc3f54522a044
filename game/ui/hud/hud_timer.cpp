#include "game/ui/hud/hud_timer.h"

#include "framework/core/saturate.h"
#include "framework/core/text.h"
#include "framework/script/script_chunk.h"
#include "game/player/player.h"
#include "game/player/sub_player.h"

namespace thv {

namespace {

constexpr CHudGlyph kGlyphs[CHudGlyphTable::kCount] = {
    {16, 32, 16, 32}, {0, 0, 16, 32},   {16, 0, 16, 32},  {32, 0, 16, 32},  {48, 0, 16, 32},  {64, 0, 16, 32},
    {80, 0, 16, 32},  {96, 0, 16, 32},  {112, 0, 16, 32}, {0, 32, 16, 32},  {96, 32, 16, 32}, {32, 48, 32, 16},
    {32, 32, 64, 16}, {64, 48, 32, 16}, {0, 64, 32, 16},  {32, 64, 48, 16}};

// The player whose script runner a seat uses: the seat itself, or the user a further seat shares.
CPlayer* ScriptRunnerOf(CPlayerBase* owner)
{
    if (auto* player = dynamic_cast<CPlayer*>(owner))
        return player;
    if (auto* seat = dynamic_cast<CSubPlayer*>(owner))
        return seat->GetShared().empty() ? nullptr : &*seat->GetShared();
    return nullptr;
}

} // namespace

const CHudGlyph* CHudGlyphTable::Get(int index)
{
    return index >= 0 && index < kCount ? &kGlyphs[index] : nullptr;
}

void CHudGlyphTable::Draw(bren::CSprite2D& sprite, int index, float x, float y)
{
    if (const CHudGlyph* g = Get(index))
        sprite.DrawPart(x, y, float(g->width), float(g->height), float(g->u), float(g->v), nullptr, true);
}

// ---------------------------------------------------------------------------------------------

CHudTimer::CHudTimer(CPlayerBase* owner) : owner_(owner), digits_(1, 0) { digits_.LoadNamed("str_silver.tml"); }

CHudTimer::~CHudTimer() = default;

void CHudTimer::Create(std::int32_t frames, const std::string& script, bool suspended)
{
    remaining_ = frames;
    script_.reset(new bren::CScriptChunk(script));
    phase_ = suspended ? Phase::Suspended : Phase::Counting;
}

void CHudTimer::Delete()
{
    remaining_ = -1;
    script_.release();
    phase_ = Phase::None;
}

void CHudTimer::Suspend()
{
    if (phase_ == Phase::Counting)
        phase_ = Phase::Suspended;
}

void CHudTimer::Resume()
{
    if (phase_ == Phase::Suspended)
        phase_ = Phase::Counting;
}

void CHudTimer::GetRestSep(std::int32_t& minutes, std::int32_t& seconds, std::int32_t& hundredths) const
{
    // Single precision on purpose: 33.333332 is the float nearest 1000/30.
    const std::int32_t ms = bren::SaturateToInt32(float(remaining_) * 33.333332f + 0.5f);
    minutes = ms / 60000;
    seconds = (ms % 60000) / 1000;
    hundredths = (ms % 60000 % 1000) / 10;
}

void CHudTimer::Update()
{
    if (phase_ != Phase::Counting || IsPauseMenuOpen())
        return;
    if (--remaining_ > 0)
        return;
    // The copy keeps the chunk alive while it runs, whatever the script does to the timer.
    const bren::ref_object<bren::CScriptChunk> script = script_;
    if (!script.empty())
        if (CPlayer* player = ScriptRunnerOf(owner_))
            player->RunScript(*script);
    // A script that started a new timer (or deleted this one) has said what comes next.
    if (script_.get() != script.get())
        return;
    script_.release();
    phase_ = Phase::None;
}

void CHudTimer::Draw(int, int)
{
    if (phase_ == Phase::None)
        return;
    std::int32_t m, s, h;
    GetRestSep(m, s, h);
    const std::string text = bren::FormatString("%02d:%02d:%02d", m, s, h);
    float x = float((640 - 128) / 2);
    for (char c : text) {
        // A negative count's minus sign has no glyph: its place stays empty.
        if (c == ':')
            CHudGlyphTable::Draw(digits_, CHudGlyphTable::kColon, x, 100.0f);
        else if (c >= '0' && c <= '9')
            CHudGlyphTable::Draw(digits_, c - '0', x, 100.0f);
        x += 16.0f;
    }
}

} // namespace thv
