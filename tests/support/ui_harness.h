#pragma once
// Shared test infrastructure of the game's 2D interface (game test programs only: it links the
// game library).
//
//   UiTest             a fixture: the recording device with the sprite system, the "large" font,
//                      the sample media's loose textures served from memory, the default skin
//                      "wnd00", a PlaySe recorder and an empty in-memory string table.
//   SpriteRecorder     the recording 2D renderer: Take() turns the sprites drawn since the last
//                      Take (text glyphs included) into one line each:
//                        tex=<texture name, font or -> dst=<x,y,w,h> src=<x,y,w,h> col=<4 corners>
//                        mode=<render mode>
//                      Clipping is applied before a sprite is queued, so a clip shows in dst and
//                      src. ExpectGolden(name, lines) compares with tests/<dir>/golden/<name>.log
//                      and names the first differing line and field; THV_UPDATE_GOLDEN=1 writes
//                      the logs instead. RecordTexts() also logs each text draw, TakeTexts() as
//                      one line each:
//                        x=<x> y=<y> col=<RRGGBB> a=<alpha> text=<text>
//                      (the text last, line feeds as \n, bytes outside printable ASCII as \xHH).
//   ScriptedInput      a CInputDevice driven frame by frame: Frame(pad) moves the pad history on
//                      by one word; Keys(key, previousKey) sets every key byte through Fill (which
//                      also sets the whole pad history to the current word).
//   SeRecorder         while it lives PlaySe only records the ids.
//   SetStrings(...)    fills the string table in memory; LookupText falls back to the key.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/input_device.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/render_mode.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/mount_list.h"
#include "game/app/game_data.h"
#include "game/ui/widgets/widget.h"
#include "tests/framework/gfx/sprite_fixture.h"
#include "tests/framework/io/table_test_util.h"
#include "tests/support/memory_provider.h"
#include "tests/support/se_recorder.h"
#include "tests/support/test_support.h"

namespace uitest {

using thvtest::SeRecorder;

// The string table loaded from key/text pairs in memory.
inline void SetStrings(const std::map<std::string, std::string>& texts)
{
    std::string keys;
    std::vector<std::string> records;
    for (const auto& [key, text] : texts) {
        keys.push_back(static_cast<char>(key.size()));
        keys += key;
        std::string r;
        iotest::PutString32(r, text);
        records.push_back(r);
    }
    const std::string file = iotest::BuildTable(1, static_cast<std::int32_t>(texts.size()), keys, records);
    thv::GetStringTable().Reset();
    if (!texts.empty()) {
        ASSERT_TRUE(thv::GetStringTable().Load(bren::StreamRef(new bren::CMemoryStream(
            file.data(), DWORD(file.size()), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED))));
    }
}

// An input device fed by the test, one pad word a frame.
class ScriptedInput : public bren::CInputDevice {
public:
    ScriptedInput() : CInputDevice(8) { SetState(0); }
    void Frame(std::uint32_t pad) { PushPadWord(pad); }
    void Keys(std::uint8_t key, std::uint8_t previousKey) { Fill(key, previousKey, GetPadWord(0)); }
};

// The recording 2D renderer over the sprite batches.
class SpriteRecorder {
public:
    // The sprites queued in batch 0 since the last call, as lines; the batch is emptied.
    static std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        bren::SpriteBatch* batch = bren::GetSpriteBatch(0);
        if (batch == nullptr)
            return out;
        for (const bren::CSprite2D& s : batch->sprites)
            out.push_back(Line(s));
        batch->sprites.clear();
        return out;
    }

    static std::string Line(const bren::CSprite2D& s)
    {
        const bren::CTextureRecord* record = s.texture.GetRecord();
        const float tw = record ? float(record->width) : 0.0f, th = record ? float(record->height) : 0.0f;
        const bren::SpriteVertex& a = s.vertices[0];
        const bren::SpriteVertex& d = s.vertices[3];
        // Glyph atlases are named after their address: "font" keeps the logs stable.
        std::string name = record && !record->name.empty() ? record->name : "-";
        if (name.rfind(">tXtCh", 0) == 0)
            name = "font";
        char buf[320];
        std::snprintf(buf, sizeof buf,
                      "tex=%s dst=%g,%g,%g,%g src=%g,%g,%g,%g col=%08X,%08X,%08X,%08X mode=%d",
                      name.c_str(), a.x, a.y, d.x - a.x, d.y - a.y,
                      a.u * tw, a.v * th, (d.u - a.u) * tw, (d.v - a.v) * th, unsigned(s.vertices[0].diffuse),
                      unsigned(s.vertices[1].diffuse), unsigned(s.vertices[2].diffuse),
                      unsigned(s.vertices[3].diffuse), s.mode);
        return buf;
    }

    // Logs every text draw from now on (until TakeTexts after RecordTexts(false) or the test's end).
    static void RecordTexts(bool on = true)
    {
        TextLog().clear();
        bren::SetTextDrawLog(on ? &TextLog() : nullptr);
    }

    // The text draws since the last call, as lines.
    static std::vector<std::string> TakeTexts()
    {
        std::vector<std::string> out;
        for (const bren::TextDrawRecord& r : TextLog()) {
            char head[96];
            std::snprintf(head, sizeof head, "x=%g y=%g col=%06X a=%u text=", r.x, r.y, unsigned(r.rgb),
                          unsigned(r.alpha));
            std::string line = head;
            for (unsigned char c : r.text) {
                if (c == '\n') {
                    line += "\\n";
                } else if (c < 0x20 || c > 0x7e || c == '\\') {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
                    line += hex;
                } else {
                    line += char(c);
                }
            }
            out.push_back(line);
        }
        TextLog().clear();
        return out;
    }

    static std::vector<bren::TextDrawRecord>& TextLog()
    {
        static std::vector<bren::TextDrawRecord> log;
        return log;
    }

    // Compares with the golden log `dir`/golden/`name`.log (dir relative to tests/); with
    // THV_UPDATE_GOLDEN=1 writes it.
    static void ExpectGolden(const std::string& dir, const std::string& name, const std::vector<std::string>& lines)
    {
        const std::filesystem::path path = thvtest::SourceDir() / "tests" / dir / "golden" / (name + ".log");
        const char* update = std::getenv("THV_UPDATE_GOLDEN");
        if (update != nullptr && std::string(update) == "1") {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream out(path, std::ios::binary);
            for (const std::string& l : lines)
                out << l << '\n';
            return;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good()) << "no golden log " << path << " (THV_UPDATE_GOLDEN=1 writes it)";
        std::vector<std::string> expected;
        for (std::string l; std::getline(in, l);)
            expected.push_back(l);
        const std::string diff = FirstDifference(expected, lines);
        EXPECT_TRUE(diff.empty()) << name << ": " << diff;
    }

    // Empty when equal; else the first differing line and field.
    static std::string FirstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& got)
    {
        for (std::size_t i = 0; i < std::max(expected.size(), got.size()); ++i) {
            if (i >= expected.size())
                return "line " + std::to_string(i + 1) + ": unexpected " + got[i];
            if (i >= got.size())
                return "line " + std::to_string(i + 1) + ": missing " + expected[i];
            if (expected[i] == got[i])
                continue;
            const std::vector<std::string> e = Fields(expected[i]), g = Fields(got[i]);
            for (std::size_t f = 0; f < std::max(e.size(), g.size()); ++f) {
                const bool more = f < e.size(), moreGot = f < g.size();
                if (!more || !moreGot || e[f] != g[f]) {
                    const std::string& any = more ? e[f] : g[f];
                    return "line " + std::to_string(i + 1) + " field " + any.substr(0, any.find('=')) +
                           ": expected " + (more ? e[f] : "(none)") + ", got " + (moreGot ? g[f] : "(none)");
                }
            }
        }
        return {};
    }

    // The blank-separated fields of a log line; a "text=" field runs to the end of the line.
    static std::vector<std::string> Fields(const std::string& line)
    {
        std::vector<std::string> out;
        std::size_t at = 0;
        while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
            if (line.compare(at, 5, "text=") == 0) {
                out.push_back(line.substr(at));
                break;
            }
            const std::size_t end = std::min(line.find(' ', at), line.size());
            out.push_back(line.substr(at, end - at));
            at = end;
        }
        return out;
    }
};

// The recording device with sprites, the "large" font, the sample textures and the recorders.
class UiTest : public gfxtest::SpriteTest {
protected:
    void SetUp() override
    {
        SpriteTest::SetUp();
        if (HasFatalFailure())
            return;
        ServeSampleTextures();
        font_ = bren::RegisterFont(gdiFont_, "large", 256, 256);
        ASSERT_TRUE(bren::IsFontRegistered(font_));
        thv::SetDefaultWindowSkin("wnd00");
        SetStrings({});
    }
    void TearDown() override
    {
        bren::CD3D8::GetInstance().fileSource.release();
        SpriteRecorder::RecordTexts(false);
        thv::GetStringTable().Reset();
        SpriteTest::TearDown();
    }

    // The loose files of the sample media's root (skins, emblems, icons) from memory.
    void ServeSampleTextures()
    {
        provider_ = new thvtest::MemoryProvider();
        bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(provider_);
        for (const auto& entry : std::filesystem::directory_iterator(thvtest::SampleMedia())) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".tml" && ext != ".bmp" && ext != ".ptx"))
                continue;
            // One read of the whole file: test code is not optimised, and a byte-by-byte stream
            // iterator over the sample's images took most of every UI test's set-up.
            std::vector<unsigned char> bytes(std::filesystem::file_size(entry.path()));
            std::ifstream(entry.path(), std::ios::binary)
                .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            provider_->files[entry.path().filename().string()] = std::move(bytes);
        }
    }

    // Update (event 6) n times.
    static void Updates(thv::CGuiWidget& w, int n)
    {
        for (int i = 0; i < n; ++i)
            w.RaiseEvent(thv::CGuiWidget::EVENT_UPDATE);
    }

    bren::CGdiFont gdiFont_{6, 12, "MS Gothic", FW_NORMAL, FIXED_PITCH, 0, 0, 0};
    bren::CGlyphCache* font_ = nullptr;
    thvtest::MemoryProvider* provider_ = nullptr;
    SeRecorder se_;
};

} // namespace uitest
