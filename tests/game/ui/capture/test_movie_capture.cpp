// Captures on the OpenGL device with the fake clock into a temporary folder, through the game's
// present step: the day folder and numbers, the AVI read back (headers, 30 fps, frames, index,
// the sound merged), numbered bitmaps with their WAVE file, real time with skip on and off, the
// time limit, and the formats. Frames are written as PNGs when THV_TEST_PNG_DIR is set.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "framework/core/text.h"
#include "framework/sound/pcm_format.h"
#include "game/app/virtual_screen.h"
#include "game/ui/capture/movie_capture.h"
#include "platform/sound/virtual_capture.h"
#include "tests/game/ui/capture/capture_files.h"
#include "tests/game/ui/effects/fx_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

namespace fs = std::filesystem;
using namespace thv;
using capturetest::FileBytes;
using capturetest::Today;
using capturetest::U32;

// Runs captures through the game's own toggle and present step, with settings changed in memory.
// The defaults set here are a silent movie without logo at 320 x 240, half the 640 x 480 back
// buffer, with skip off so that each Present gives exactly one movie frame. Tests change
// Settings() before they toggle the capture on.
class MovieCaptureTest : public fxtest::FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        ASSERT_TRUE(StartGl("Bloom=false\n")) << Log();
        CCaptureSettings& s = Settings();
        s.capture = true;
        s.skip = false;
        s.logo = false;
        s.sound = false;
        s.width = 320;
        s.height = 240;
        s.path = Folder().string();
        // The capture makes the day folder itself but not the folder above it, so that one must be
        // there first.
        fs::create_directories(Folder());
    }
    void TearDown() override
    {
        // A test that a failed ASSERT has left early may still have a capture running, so it is
        // ended before the base fixture is torn down.
        ShutdownMovieCapture();
        FxTest::TearDown();
    }
    CCaptureSettings& Settings() { return *State().captureSettings; }
    fs::path Folder() const { return dir_.path() / "capture"; }
    fs::path Day() const { return Folder() / Today(); }
    IDirect3DDevice8* D() { return bren::CD3D8::GetInstance().GetDevice(); }

    // One frame of the game: the screen cleared to a colour with a white square at (x, 100),
    // presented, then the clock moved on by `ms`.
    void Present(D3DCOLOR colour, int x = 100, DWORD ms = 33)
    {
        D()->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
        // The right and bottom edges are exclusive, so the square is 80 x 80 pixels.
        const RECT square{x, 100, x + 80, 180};
        D()->Clear(1, &square, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
        ASSERT_EQ(PresentFrame(), D3D_OK);
        // The clock moves after the frame is presented, so `ms` is the gap before the next frame
        // and doesn't affect this one.
        clock_.Advance(ms);
    }
    // The movie made, read back.
    void ReadMovie(thv::CAviReader& reader, const char* name = "000.avi")
    {
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(reader.Open((Day() / name).string())) << name;
    }
};

TEST_F(MovieCaptureTest, AnAviMovieOfThePresentedFrames)
{
    EXPECT_TRUE(IsFrameSkipAllowed());
    // The same call starts and stops a capture. The movie can be read back after the second one,
    // when its totals and index have been written.
    ToggleMovieCapture(nullptr);
    ASSERT_TRUE(IsMovieCapturing());
    EXPECT_FALSE(IsFrameSkipAllowed()) << "skip off: every presented frame is a movie frame";
    const D3DCOLOR colours[] = {0xFF2040A0u, 0xFF208040u, 0xFFA03020u};
    for (int i = 0; i < 3; ++i)
        Present(colours[i], 100 + 100 * i, i == 1 ? 500 : 33); // a late frame is still one frame
    ToggleMovieCapture(nullptr);
    EXPECT_FALSE(IsMovieCapturing());
    EXPECT_TRUE(IsFrameSkipAllowed());

    thv::CAviReader reader;
    ReadMovie(reader);
    const AviContents& m = reader.Contents();
    // A thirtieth of a second in whole microseconds: 1000000 / 30 = 33333, the rest dropped.
    EXPECT_EQ(m.main.microSecPerFrame, 33333u);
    EXPECT_EQ(m.main.totalFrames, 3u);
    EXPECT_EQ(m.main.streams, 1u);
    EXPECT_EQ(m.main.width, 320u);
    EXPECT_EQ(m.main.height, 240u);
    EXPECT_EQ(m.main.flags & kAviHasIndex, kAviHasIndex);
    ASSERT_EQ(m.streams.size(), 1u);
    const AviStreamHeader& v = m.streams[0].header;
    EXPECT_EQ(v.type, FourCc("vids"));
    EXPECT_EQ(v.handler, FourCc("DIB "));
    EXPECT_EQ(v.scale, 1u);
    EXPECT_EQ(v.rate, 30u);
    EXPECT_EQ(v.length, 3u);
    EXPECT_EQ(v.quality, 0xFFFFFFFFu);
    // A frame is 320 x 3 x 240 = 230400 bytes, and the suggested buffer holds two of them.
    EXPECT_EQ(v.suggestedBufferSize, 2u * 230400u);
    // The frame rectangle is stored as left, top, right, bottom, so these two entries are the
    // width and height.
    EXPECT_EQ(v.frame[2], 320);
    EXPECT_EQ(v.frame[3], 240);
    EXPECT_EQ(m.streams[0].name, "Video Stream");
    // Just the 40-byte header: a 24-bit picture has no palette behind it.
    ASSERT_EQ(m.streams[0].format.size(), 40u);
    BitmapInfoHeader info;
    std::memcpy(&info, m.streams[0].format.data(), 40);
    EXPECT_EQ(info.size, 40u);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240) << "bottom-up rows";
    EXPECT_EQ(info.bitCount, 24);
    // A row of 320 x 3 = 960 bytes is already a multiple of four, so no padding is added.
    EXPECT_EQ(info.sizeImage, 960u * 240u);

    // Every frame indexed as a key frame where it lies.
    const auto frames = reader.Chunks(kVideoChunk);
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(m.index.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m.index[i].id, kVideoChunk);
        EXPECT_EQ(m.index[i].flags, kAviKeyFrame);
        // The index points at a chunk's eight-byte header, counted from the "movi" tag, while the
        // reader's offset points at the data behind that header. Taking off 8 and moviAt turns one
        // into the other.
        EXPECT_EQ(m.index[i].offset, frames[i].offset - 8 - m.moviAt);
        EXPECT_EQ(m.index[i].size, 230400u);
    }
    const auto pixels = capturetest::MovieFrames(reader);
    ASSERT_EQ(pixels.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pixels[i][10 * 320 + 10], colours[i] | 0xFF000000u);
        // The square at half size: (50 + 50 i, 50) to (90 + 50 i, 90).
        EXPECT_EQ(pixels[i][70 * 320 + 70 + 50 * i], 0xFFFFFFFFu);
        // Five pixels left of the square's edge, so still background. Together with the white
        // pixel 25 columns to the right this shows that the square moved with each frame and that
        // the frames are in order.
        EXPECT_EQ(pixels[i][70 * 320 + 45 + 50 * i], colours[i] | 0xFF000000u);
    }
    thvtest::DumpFrameIfAsked(pixels[2], 320, 240);
    EXPECT_FALSE(fs::exists(Day() / "000.wav"));
}

TEST_F(MovieCaptureTest, CapturesOfADayAreNumberedUpTo99)
{
    fs::create_directories(Day());
    // Only the names matter: 000 to 098 are occupied by files that aren't movies, which leaves 099
    // as the next number.
    for (int i = 0; i < 99; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.avi", i);
        std::ofstream(Day() / name) << "taken";
    }
    ToggleMovieCapture(nullptr);
    EXPECT_EQ(GetMovieCapture()->OutputName(), Folder().string() + "\\" + Today() + "\\099.avi");
    Present(0xFF000000u);
    ToggleMovieCapture(nullptr);
    thv::CAviReader reader;
    ReadMovie(reader, "099.avi");
    EXPECT_EQ(reader.Chunks(kVideoChunk).size(), 1u);

    // The 101st capture of the day writes nothing, yet runs until toggled off.
    const auto before = std::distance(fs::directory_iterator(Day()), fs::directory_iterator());
    ToggleMovieCapture(nullptr);
    // A capture can count as running without being ready, so code that needs an output has to ask
    // IsReady as well.
    ASSERT_TRUE(IsMovieCapturing());
    EXPECT_FALSE(GetMovieCapture()->IsReady());
    EXPECT_EQ(GetMovieCapture()->FrameCount(), -1);
    Present(0xFF000000u);
    ToggleMovieCapture(nullptr);
    EXPECT_EQ(std::distance(fs::directory_iterator(Day()), fs::directory_iterator()), before);
}

TEST_F(MovieCaptureTest, WithoutItsFolderACaptureIsNotReady)
{
    // The missing folder isn't created on the way to the day folder; the capture stays without
    // output.
    Settings().path = (dir_.path() / "nowhere").string();
    ToggleMovieCapture(nullptr);
    ASSERT_TRUE(IsMovieCapturing());
    EXPECT_FALSE(GetMovieCapture()->IsReady());
    Present(0xFF000000u);
    ToggleMovieCapture(nullptr);
    EXPECT_FALSE(fs::exists(dir_.path() / "nowhere"));
}

TEST_F(MovieCaptureTest, EveryFormatButBmpMakesAMovie)
{
    // Capitals, an unknown name and an empty one all end up as AVI, and each capture takes the
    // next number, 000 to 002.
    for (const char* format : {"AVI", "mov", ""}) {
        Settings().format = format;
        ToggleMovieCapture(nullptr);
        Present(0xFF000000u);
        ToggleMovieCapture(nullptr);
    }
    for (const char* name : {"000.avi", "001.avi", "002.avi"}) {
        thv::CAviReader reader;
        ReadMovie(reader, name);
        EXPECT_EQ(reader.Chunks(kVideoChunk).size(), 1u) << name;
    }
}

TEST_F(MovieCaptureTest, NumberedBitmapsWithTheirSoundBeside)
{
    platform::sound::VirtualCaptureDevice device;
    Settings().format = "BMP";
    // Sound is recorded only with skip on, so both have to be set.
    Settings().skip = true;
    Settings().sound = true;
    Settings().soundFormat = bren::PcmFormatFromCode(11);
    // An existing folder takes its number just as a movie file does, so this capture goes to 001.
    fs::create_directories(Day() / "000");
    ToggleMovieCapture(nullptr);
    ASSERT_TRUE(GetMovieCapture()->HasSound());
    Present(0xFF3060C0u);
    // The bytes arrive between the two frames, and all 8000 must be in the WAVE file once the
    // capture has stopped.
    EXPECT_EQ(device.Produce(8000), 8000u);
    Present(0xFF3060C0u);
    ToggleMovieCapture(nullptr);
    const fs::path folder = Day() / "001";
    for (const char* name : {"0000.bmp", "0001.bmp"}) {
        const auto b = FileBytes(folder / name);
        // The file header has 14 bytes and the info header 40, together 54; the pixels follow at
        // once. The fields read below are the file size at 2, the start of the pixels at 10, the
        // info header's size at 14, then width and height.
        ASSERT_EQ(b.size(), 54u + 230400u) << name;
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32(b, 2), b.size());
        EXPECT_EQ(U32(b, 10), 54u);
        EXPECT_EQ(U32(b, 14), 40u);
        EXPECT_EQ(U32(b, 18), 320u);
        EXPECT_EQ(U32(b, 22), 240u);
        const auto pixels = capturetest::DibPixels(b.data() + 54, 320, 240);
        EXPECT_EQ(pixels[10 * 320 + 10], 0xFF3060C0u);
    }
    EXPECT_FALSE(fs::exists(folder / "0002.bmp"));
    // The sound stays beside the frames, complete.
    thv::CRiffWave wave;
    // The sound file is called 000.wav even though the folder is 001.
    ASSERT_EQ(wave.Open((folder / "000.wav").string().c_str(), nullptr, CRiffWave::kRead), S_OK);
    EXPECT_EQ(wave.GetDataSize(), 8000u);
    std::vector<std::uint8_t> sound(8000);
    DWORD read = 0;
    wave.Read(8000, sound.data(), &read);
    // Nine bytes spread over the recording are compared with the pattern the device produces, so
    // lost or shifted data shows.
    for (std::size_t i = 0; i < 8000; i += 997)
        EXPECT_EQ(sound[i], platform::sound::VirtualCaptureDevice::PatternByte(i)) << i;
}

TEST_F(MovieCaptureTest, TheSoundIsMergedIntoTheMovieAndItsFileDeleted)
{
    platform::sound::VirtualCaptureDevice device;
    Settings().skip = true;
    Settings().sound = true;
    Settings().soundFormat = bren::PcmFormatFromCode(11);
    ToggleMovieCapture(nullptr);
    // Unlike a capture with skip off, this one lets the game go on skipping frames.
    EXPECT_TRUE(IsFrameSkipAllowed());
    Present(0xFF000000u);
    // While the capture runs, the sound goes to a WAVE file beside the movie; stopping merges it
    // into the movie and deletes the file.
    EXPECT_TRUE(fs::exists(Day() / "000.wav"));
    device.Produce(70000); // a whole segment and a tail
    Present(0xFF000000u);
    ToggleMovieCapture(nullptr);
    EXPECT_FALSE(fs::exists(Day() / "000.wav"));

    thv::CAviReader reader;
    ReadMovie(reader);
    const AviContents& m = reader.Contents();
    EXPECT_EQ(m.main.streams, 2u);
    ASSERT_EQ(m.streams.size(), 2u);
    const AviStreamHeader& a = m.streams[1].header;
    EXPECT_EQ(a.type, FourCc("auds"));
    // Rate over scale is the number of samples a second: 88200 / 4 = 22050. A sample for both
    // channels takes 4 bytes, so 70000 bytes make a length of 17500.
    EXPECT_EQ(a.scale, 4u);
    EXPECT_EQ(a.rate, 88200u);
    EXPECT_EQ(a.sampleSize, 4u);
    EXPECT_EQ(a.length, 70000u / 4);
    const WAVEFORMATEX format = bren::PcmFormatFromCode(11);
    // WAVEFORMATEX without its last field, the two-byte cbSize, which plain PCM doesn't need.
    ASSERT_EQ(m.streams[1].format.size(), 16u);
    EXPECT_EQ(std::memcmp(m.streams[1].format.data(), &format, 16), 0);
    const auto sound = reader.Chunks(kSoundChunk);
    // All the sound lies in a single chunk behind the two frames, which makes it the third and
    // last entry of the index.
    ASSERT_EQ(sound.size(), 1u);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(reader.ReadChunk(sound[0], bytes));
    ASSERT_EQ(bytes.size(), 70000u);
    for (std::size_t i = 0; i < bytes.size(); i += 4999)
        EXPECT_EQ(bytes[i], platform::sound::VirtualCaptureDevice::PatternByte(i)) << i;
    ASSERT_EQ(m.index.size(), 3u);
    EXPECT_EQ(m.index[2].id, kSoundChunk);
    EXPECT_EQ(m.index[2].flags, kAviKeyFrame);
    EXPECT_EQ(m.index[2].offset, sound[0].offset - 8 - m.moviAt);
}

TEST_F(MovieCaptureTest, SoundIsRecordedOnlyWithSkipOn)
{
    platform::sound::VirtualCaptureDevice device;
    // Skip is still off from SetUp, so the sound setting alone must not open a recording buffer or
    // add a second stream.
    Settings().sound = true;
    Settings().soundFormat = bren::PcmFormatFromCode(11);
    ToggleMovieCapture(nullptr);
    EXPECT_FALSE(GetMovieCapture()->HasSound());
    Present(0xFF000000u);
    ToggleMovieCapture(nullptr);
    EXPECT_FALSE(device.HasBuffer());
    thv::CAviReader reader;
    ReadMovie(reader);
    EXPECT_EQ(reader.Contents().streams.size(), 1u);
}

TEST_F(MovieCaptureTest, WithSkipOnAGameBehindIsMadeUpWithCopies)
{
    Settings().skip = true;
    ToggleMovieCapture(nullptr);
    // With no time passing here, the second frame also falls at 0 ms, and only after it does the
    // clock move to 33.
    Present(0xFF000000u, 100, 0); // the first frame starts the movie's clock
    EXPECT_EQ(GetMovieCapture()->FrameCount(), 1);
    Present(0xFF000000u, 100, 33); // on time
    EXPECT_EQ(GetMovieCapture()->FrameCount(), 2);
    // 7 intervals since the start with 2 frames made: 5 owed, 5 / 2 + 2 = 4 copies.
    clock_.Advance(234 - 33);
    // The clock now stands at 234 ms, and 234 / 33.333 gives the 7 whole intervals. The 4 copies
    // bring the movie to 6 frames, so one present doesn't make up the whole delay.
    Present(0xFF808080u, 100, 0);
    EXPECT_EQ(GetMovieCapture()->FrameCount(), 6);
    ToggleMovieCapture(nullptr);
    thv::CAviReader reader;
    ReadMovie(reader);
    const auto pixels = capturetest::MovieFrames(reader);
    ASSERT_EQ(pixels.size(), 6u);
    // Frames 2 to 5 all come from the one grey picture; the corner pixel lies outside the white
    // square.
    for (std::size_t i = 2; i < 6; ++i)
        EXPECT_EQ(pixels[i][0], 0xFF808080u) << i;
}

TEST_F(MovieCaptureTest, TheTimeLimitStopsTheCapture)
{
    // The limit is in seconds. The frames fall at 0, 1000 and 1001 ms; the capture ends only once
    // the limit is passed, and the frame that passes it is still written, hence three.
    Settings().timeLimit = 1;
    ToggleMovieCapture(nullptr);
    Present(0xFF000000u, 100, 1000);
    Present(0xFF000000u, 100, 1); // exactly the limit: still running
    EXPECT_TRUE(IsMovieCapturing());
    Present(0xFF000000u, 100, 0);
    EXPECT_FALSE(IsMovieCapturing());
    thv::CAviReader reader;
    ReadMovie(reader);
    EXPECT_EQ(reader.Chunks(kVideoChunk).size(), 3u);
}

TEST_F(MovieCaptureTest, AtTheBackBufferSizeFramesAreCopiedAsTheyAre)
{
    // -1 is what the settings hold when no size was given, and stands for the size of the back
    // buffer.
    Settings().width = -1;
    Settings().height = -1;
    ToggleMovieCapture(nullptr);
    Present(0xFF102030u, 101);
    ToggleMovieCapture(nullptr);
    thv::CAviReader reader;
    ReadMovie(reader);
    const auto pixels = capturetest::MovieFrames(reader);
    ASSERT_EQ(pixels.size(), 1u);
    ASSERT_EQ(pixels[0].size(), 640u * 480u);
    // Nothing has been drawn since the present, so the back buffer still holds the captured frame
    // and every pixel can be compared.
    EXPECT_EQ(pixels[0], thvtest::ReadBackBuffer(D())) << "the frame exactly as presented";
}

// Sizes no picture can have (settings changed after their load) fall back to the back buffer's.
TEST_F(MovieCaptureTest, ImpossibleSizesCaptureAtTheBackBufferSize)
{
    // These values are set behind the loader's checks, so the capture has to refuse them itself.
    // One impossible side is enough to drop both, as with 640 x 0 and -1 x 240.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{640, 0}, {0, 0}, {21846, 65536}, {-1, 240}};
    int movie = 0;
    for (const auto& [width, height] : sizes) {
        Settings().width = width;
        Settings().height = height;
        ToggleMovieCapture(nullptr);
        ASSERT_TRUE(GetMovieCapture()->IsReady()) << width << "x" << height;
        Present(0xFF102030u, 101);
        ToggleMovieCapture(nullptr);
        thv::CAviReader reader;
        // Every pass leaves one more movie in the same day folder, so the number to read goes up
        // from 000 to 003.
        ReadMovie(reader, bren::FormatString("%03d.avi", movie++).c_str());
        const auto pixels = capturetest::MovieFrames(reader);
        ASSERT_EQ(pixels.size(), 1u) << width << "x" << height;
        EXPECT_EQ(pixels[0].size(), 640u * 480u) << width << "x" << height;
    }
}

TEST_F(MovieCaptureTest, HighQualityAveragesThePixelsAScaledFrameCovers)
{
    // One-pixel stripes, white on black, halved: nearest pixels see one kind, averaging grey.
    auto stripes = [&] {
        D()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        std::vector<RECT> rects;
        // The odd columns are white, so each pixel of the halved picture covers one black and one
        // white column. The stripes run the full height, so the choice of row makes no difference.
        for (LONG x = 1; x < 640; x += 2)
            rects.push_back({x, 0, x + 1, 480});
        D()->Clear(DWORD(rects.size()), rects.data(), D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
        ASSERT_EQ(PresentFrame(), D3D_OK);
    };
    // The plain capture comes first and becomes 000.avi; the high-quality one becomes 001.avi.
    for (bool high : {false, true}) {
        Settings().highQuality = high;
        ToggleMovieCapture(nullptr);
        stripes();
        ToggleMovieCapture(nullptr);
    }
    thv::CAviReader low, high;
    ReadMovie(low, "000.avi");
    ReadMovie(high, "001.avi");
    // Pixel 1000 is column 40 of row 3, which covers columns 80 and 81 of the screen. The nearest
    // pixel is the even, black column; the average is 255 / 2 = 127, or 0x7F, rounded down. at(0)
    // throws if a movie has no frame.
    EXPECT_EQ(capturetest::MovieFrames(low).at(0)[1000], 0xFF000000u);
    EXPECT_EQ(capturetest::MovieFrames(high).at(0)[1000], 0xFF7F7F7Fu);
}

} // namespace
