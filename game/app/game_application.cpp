/*
 * Takes the game from the checks before its window exists, through start-up and message handling,
 * to the release of its resources. PreCreate tests the display, the settings files and the
 * folders; OnCreate then queues the start-up steps, with InitResource as the last one added here.
 * InitResource needs a Direct3D device, prepares the game's services and pushes the first task,
 * and TermResource takes those services down again after the tasks. While the game runs,
 * CGameTaskManager steps sound and tasks, and OnWindowMessage turns keys into the system menu or a
 * movie capture. The free functions reach the application object through g_gameApplication.
 */
#include "game/app/game_application.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/dialog.h"
#include "framework/app/initializer.h"
#include "framework/app/task_manager.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/text.h"
#include "framework/io/ini.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/sound/sound_manager.h"
#include "game/app/default_settings.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/app/graphics_steps.h"
#include "game/resource/media.h"
#include "game/app/version.h"
#include "game/app/virtual_screen.h"
#include "game/online/online_request.h"
#include "game/online/online_services.h"
#include "game/online/word_filter.h"
#include "game/player/save_file.h"
#include "game/scenes/scene_tasks.h"
#include "game/scenes/system_menu_task.h"
#include "game/ui/capture/capture_settings.h"
#include "game/ui/capture/movie_capture.h"
#include "game/ui/effects/bloom_filter.h"
#include "game/ui/views/scene_view.h"
#include "game/ui/effects/screen_capture.h"
#include "game/ui/effects/screen_effect_setup.h"
#include "game/ui/effects/screen_effects.h"
#include "game/ui/widgets/widget.h"
#include "game/world/effects.h"
#include "game/world/geography/geography_model.h"
#include "game/world/map/camera_fade.h"
#include "game/world/map/minimap.h"
#include "game/world/map/scene.h"
#include "game/world/motion/behavior_track.h"
#include "game/world/visual/visual_caches.h"
#include "game/world/world_services.h"
#include "platform/win32/encoding.h"
#include "platform/win32/files.h"
#include "platform/win32/fpu.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/process.h"
#include "platform/win32/system.h"
#include "platform/window/window.h"
#include "platform/window/window_placement.h"

namespace thv {

// The header declares both arrays extern, which gives them external linkage; a const array at
// namespace scope would otherwise be private to this file.
const char kLongFolderCaption[] = "\x82\xA8\x92m\x82\xE7\x82\xB9";
const char kLongFolderText[] = "Thornv\x61st\x82\xF0\x8E\xC0\x8Ds\x82\xB7\x82\xE9\x83t\x83H\x83\x8B\x83_\x82\xCC\x96\xBC\x91O\x82\xAA\x32\x33\x30\x95\xB6\x8E\x9A\x82\xF0\x92\xB4\x82\xA6\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42\x0D\x0A\x82\xE0\x82\xC1\x82\xC6\x83t\x83H\x83\x8B\x83_\x96\xBC\x82\xCC\x92Z\x82\xA2\x8F\xEA\x8F\x8A\x82\xC9\x94z\x92u\x82\xB5\x82\xC4\x8E\xC0\x8Ds\x82\xB7\x82\xE9\x8E\x96\x82\xF0\x90\x84\x8F\xA7\x82\xB5\x82\xDC\x82\xB7\x81\x42\x0D\x0A\x82\xB1\x82\xCC\x8A\xC2\x8B\xAB\x82\xC5\x83Q\x81[\x83\x80\x82\xF0\x8En\x82\xDF\x82\xE9\x82\xC6\x96\xE2\x91\xE8\x82\xAA\x94\xAD\x90\xB6\x82\xB7\x82\xE9\x8F\xEA\x8D\x87\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81\x42\x0D\x0A\x0D\x0A\x82\xB1\x82\xCC\x82\xDC\x82\xDC\x83Q\x81[\x83\x80\x82\xF0\x8BN\x93\xAE\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81H";

namespace {

// Set by the constructor and cleared by the destructor; it owns nothing. It is null outside the
// application's lifetime, so its users test it first.
CGameApplication* g_gameApplication = nullptr;

// Tests for a device first, so the answer is false before Direct3D has started and IsWindowed is
// not asked. The framework calls it through SetFullscreenQuery, WM_SETCURSOR directly.
bool IsFullscreen()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    return !d3d.device.empty() && !d3d.IsWindowed();
}

void CollectAfterTask() { bren::CollectTextures(2); }

// Adapts CD3D8::Initialize to the action a CInitializer runs. It keeps its own reference to the
// builder, because the local one in OnCreate ends when that method returns.
class CD3DStart final : public bren::result_delegate<bool> {
public:
    CD3DStart(bren::ref_object<bren::DeviceBuilder> builder, UINT sdk) : builder_(std::move(builder)), sdk_(sdk) {}
    bool Call() override { return result_ = bren::CD3D8::GetInstance().Initialize(builder_, sdk_); }

private:
    bren::ref_object<bren::DeviceBuilder> builder_;
    UINT sdk_;
};

// Reports success whatever Terminate did, so the end of Direct3D does not count as a failed step.
class CD3DEnd final : public bren::result_delegate<bool> {
public:
    bool Call() override
    {
        bren::CD3D8::GetInstance().Terminate();
        return result_ = true;
    }
};

// Asks the device singleton for its present state instead of remembering what CD3DStart returned.
class CD3DReady final : public bren::result_delegate<bool> {
public:
    bool Call() override { return result_ = bren::CD3D8::GetInstance().IsInitialized(); }
};

// One release step of the shut-down, noted in the log.
template <class F>
void Release(const char* name, F step)
{
    // The name is logged only after the step has returned. If shut-down hangs or throws, the last
    // "Release" line names the last step that finished.
    step();
    bren::GetLogStream() << "Release " << name << std::endl;
}

} // namespace

DWORD CGameTaskManager::Step()
{
    // Set again on each pass, because libraries and drivers that run on this thread can change the
    // control word between passes.
    SetFpuControlWord(0x3F);
    // Null is a normal answer here: a pass without a sound manager goes straight on to the tasks.
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        sound->Step();
    return bren::CTaskManager::Step();
}

// The file name is appended directly, so the module directory must end in a separator.
// CheckBeforeRun relies on the same rule for the files it writes.
CGameDeviceBuilder::CGameDeviceBuilder(HWND window)
    : bren::CSettingDeviceBuilder(window, bren::GetModuleDirectory() + "setting.ini")
{
}

// The style 0x86CA0000 is WS_POPUP, WS_CLIPSIBLINGS, WS_CLIPCHILDREN, WS_CAPTION, WS_SYSMENU and
// WS_MINIMIZEBOX. WS_THICKFRAME (0x00040000) and WS_MAXIMIZEBOX (0x00010000) are left out, so the
// player cannot drag the frame to a size that differs from the back buffer.
CGameApplication::CGameApplication()
    : bren::CWindowApplication("Thornvast", "brenTHV", 0x86CA0000u, 0, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, 101)
{
    g_gameApplication = this;
    bren::SetFullscreenQuery(&IsFullscreen);
    bren::SetTaskReleaseHook(&CollectAfterTask);
    InstallFrameSkipQuery();
}

CGameApplication::~CGameApplication()
{
    // Clears the pointer only if it is still this object's, so the end of an older application
    // cannot cut off a newer one.
    if (g_gameApplication == this)
        g_gameApplication = nullptr;
    systemMenu_.release();
}

namespace {

// A framework folder as the player's system writes it: '/' separators.
std::string ShownFolder(const std::string& folder) { return platform::Utf8ToCp932(platform::NativePath(folder)); }

// Reads the thread's last error, so it must run before another call replaces that value. System
// messages usually end in CR LF, which is cut off because the text goes inside a parenthesis of a
// sentence.
std::string LastErrorText()
{
    std::string text;
    if (!platform::SystemErrorText(GetLastError(), text))
        return bren::FormatString("error %lu", static_cast<unsigned long>(GetLastError()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Writes a new file; false with GetLastError set.
bool WriteNewFile(const std::string& path, const char* text)
{
    // CREATE_NEW fails when the file already exists, so a player's own settings are not
    // overwritten.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const DWORD size = static_cast<DWORD>(std::strlen(text));
    DWORD written = 0;
    const bool ok = WriteFile(file, text, size, &written, nullptr) && written == size;
    // Saved at once, since CloseHandle and DeleteFileA may replace the last error before the
    // caller reads it.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok) {
        // A file cut short must not stay: the next start would find it present and run with
        // incomplete settings.
        DeleteFileA(path.c_str());
        // A short write can come without an error code; 112 (ERROR_DISK_FULL) then gives the
        // caller a reason to show.
        SetLastError(error ? error : 112);
    }
    return ok;
}

// The folder captures go to, when captures are on; empty otherwise.
std::string CaptureFolderOf(const std::string& settingsFile)
{
    bren::CIni ini(settingsFile);
    // Without a readable settings file captures count as off, and the empty result makes
    // ReportUnwritableFolders leave that folder out.
    if (!ini.Load())
        return std::string();
    CCaptureSettings settings;
    LoadCaptureSettings(settings, ini);
    return settings.capture ? settings.path : std::string();
}

} // namespace

void TellPlayer(const std::string& text, TellAs as)
{
    bren::GetLogStream() << text << std::endl;
    // The log gets the CP932 bytes as they are, while stderr gets them converted to UTF-8.
    std::fprintf(stderr, "thv: %s\n", platform::Cp932ToUtf8(text).c_str());
    std::fflush(stderr);
    if (as != TellAs::kNoBox && !platform::IsHeadless()) {
        std::string shown = text;
        // Only ASCII a to z is changed. The first byte of a two-byte CP932 character lies outside
        // that range, so Japanese text passes through whole.
        if (!shown.empty() && shown[0] >= 'a' && shown[0] <= 'z')
            shown[0] = static_cast<char>(shown[0] - 'a' + 'A'); // a sentence of its own there
        bren::ShowMessageBox(shown.c_str(), "Thornvast", as == TellAs::kProblem ? MB_OK | MB_ICONHAND : MB_OK, nullptr);
    }
}

// Goes from the version to the folder length to the settings files, and stops at the first check
// that fails. A false result ends the start in PreCreate.
bool CheckBeforeRun(const std::string& moduleDirectory, bool (*loadVersion)())
{
    if (!(loadVersion ? loadVersion() : LoadVersion())) {
        bren::GetLogStream() << "version error." << std::endl;
        return false;
    }
    // 4 is MB_YESNO and 7 is IDNO: only a No ends the run. A path of exactly 230 characters does
    // not ask; 231 does.
    if (moduleDirectory.size() > 230 && bren::ShowMessageBox(kLongFolderText, kLongFolderCaption, 4, nullptr) == 7)
        return false;
    std::vector<std::string> missing;
    for (const char* name : {"setting.ini", "input00.ini"})
        if (!bren::FileExists(name))
            missing.push_back(name);
    if (missing.empty())
        return true;
    std::string names;
    for (const std::string& name : missing) {
        bren::GetLogStream() << "NotFound:" << name << std::endl;
        names += (names.empty() ? "" : ", ") + name;
    }
    // With both files missing this reads "setting.ini, input00.ini were missing in ..."; with one,
    // "setting.ini was missing in ...". The messages below continue the same sentence.
    const std::string what = names + (missing.size() == 1 ? " was" : " were") + " missing in \"" +
                             ShownFolder(moduleDirectory) + "\": ";
    bool started = false;
    {
        // The tool is named relative to the current directory, so the module folder has to be
        // current while it is started.
        bren::CScopedDirectory scope(moduleDirectory);
        STARTUPINFOA startup{};
        PROCESS_INFORMATION info{};
        started = bren::StartProcess(std::string(), ".\\setting.exe", &startup, &info, nullptr, nullptr, FALSE, 0,
                                     nullptr, std::string());
    }
    if (started) {
        TellPlayer(what + "the settings tool has been started; make the settings there, then start the game again.",
                   TellAs::kNotice);
        return false;
    }
    // No settings tool ships with the game: the sample's settings are the defaults.
    bren::GetLogStream() << "Failed StartProcess:setting.exe" << std::endl;
    // Stops at the first file that cannot be written. Those written before it stay, so a later
    // start has fewer to make.
    for (const std::string& name : missing) {
        if (!WriteNewFile(moduleDirectory + name, DefaultSettingsText(name))) {
            TellPlayer(what + "the default " + name + " could not be written there (" + LastErrorText() +
                           "). Make the folder writable, or copy the game into a folder of your own.",
                       TellAs::kProblem);
            return false;
        }
        bren::GetLogStream() << "Wrote the default " << name << std::endl;
    }
    TellPlayer(what + "the default settings were written there; edit them to change the screen or the keys.",
               TellAs::kNotice);
    return true;
}

// Probes each folder and gathers the failures into one message, so the player sees a single box
// however many folders are affected.
bool ReportUnwritableFolders(const std::string& moduleDirectory, const std::string& captureFolder)
{
    std::vector<std::pair<const char*, std::string>> folders = {{"log", moduleDirectory + "log\\"},
                                                                {"save", GetSaveFolder()}};
    if (!captureFolder.empty())
        folders.emplace_back("capture", captureFolder);
    std::string list;
    for (const auto& [what, folder] : folders) {
        std::string reason;
        // The probe's reason is UTF-8 and TellPlayer expects CP932, so it is converted before it
        // joins the list.
        if (!platform::ProbeFolderWrite(folder, reason))
            list += std::string("\n  ") + what + ": \"" + ShownFolder(folder) + "\" (" + platform::Utf8ToCp932(reason) + ")";
    }
    if (list.empty())
        return true;
    TellPlayer("the game cannot write in these folders, so what it writes there (its log, saves, captures) is lost:" +
                   list + "\nMake them writable for your user, or copy the game into a folder of your own.",
               TellAs::kProblem);
    return false;
}

namespace {

// The milliseconds of each start-up step, for the log.
class StartupSteps {
public:
    // The name belongs to the step that has just ended: the time runs from the previous Lap, or
    // from construction for the first. Fractions are dropped, so 12.9 ms is noted as " window=12".
    void Lap(const char* name)
    {
        // Read once and kept as the next start, so no time is lost between two laps. The steady
        // clock is not moved by changes to the system time.
        const auto now = std::chrono::steady_clock::now();
        text_ += " " + std::string(name) + "=" +
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - last_).count());
        last_ = now;
    }
    const std::string& Text() const { return text_; }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::string text_;
};

} // namespace

bool CGameApplication::PreCreate()
{
    // SDL would fall back to its invisible offscreen driver, and every later start would raise it.
    if (const std::string problem = platform::DisplayProblem(); !problem.empty()) {
        // The display is tested first, because the later checks may need to show a box.
        TellPlayer(platform::Utf8ToCp932(problem), TellAs::kNoBox); // no box can be shown either
        return false;
    }
    const std::string folder = bren::GetModuleDirectory();
    if (!CheckBeforeRun(folder))
        return false;
    // The result is dropped on purpose: an unwritable folder warns the player but does not stop
    // the game.
    ReportUnwritableFolders(folder, CaptureFolderOf(folder + "setting.ini"));
    return true;
}

// Runs with the window already made, since the sound step and the device builder take its handle.
// The Direct3D step has to come before "SpecificInitializer", whose InitResource reads the back
// buffer's size.
bool CGameApplication::OnCreate()
{
    bren::GetLogStream() << "Thornvast - Version " << GetVersionString() << std::endl;
    SetTaskManager(bren::ref_object<bren::ITaskManager>(static_cast<bren::ITaskManager*>(new CGameTaskManager())));
    AddInitializer(bren::COMInitializer(0));
    AddInitializer(CWSAInitializer(2));
    AddInitializer(bren::DSound8Initializer(GetHwnd(), 0x8000));
    InstallGraphicsSteps();
    bren::ref_object<bren::DeviceBuilder> builder(static_cast<bren::DeviceBuilder*>(new CGameDeviceBuilder(GetHwnd())));
    AddInitializer(bren::ref_object<bren::CInitializer>(
        new bren::CInitializer(false, "D3D8Initializer", new CD3DStart(builder, 220), new CD3DEnd(), new CD3DReady())));
    // Both delegates call back into this object, so it must outlive the initializers. The methods
    // are virtual, so a derived class's versions are the ones called.
    AddInitializer(bren::ref_object<bren::CInitializer>(new bren::CInitializer(true, "SpecificInitializer",
        bren::ref_object<bren::CInitializer::Action>(bren::make_result_delegate(this, &CGameApplication::InitResource)),
        bren::ref_object<bren::CInitializer::Action>(bren::make_result_delegate(this, &CGameApplication::TermResource)))));
    return bren::CWindowApplication::OnCreate();
}

// Order matters here: the window follows the finished device, and the file provider is handed out
// before sound and tables are loaded. A false return or an exception leaves before the first task
// is pushed and SetRunning is called.
bool CGameApplication::InitResource()
{
    SetFpuControlWord(0x3F);
    StartupSteps step;
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    HWND window = GetHwnd();
    if (!d3d.IsWindowed()) {
        // Full screen drops the caption and border, and keeps the window above the others with the
        // cursor hidden.
        SetWindowLongPtrA(window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP));
        SetWindowLongPtrA(window, GWL_EXSTYLE, static_cast<LONG_PTR>(WS_EX_TOPMOST));
        ShowCursor(FALSE);
    } else {
        // The client area is made as large as the back buffer, so a frame is shown pixel for pixel
        // instead of being stretched.
        bren::ResizeWindowForClient(window, static_cast<int>(d3d.GetBackBufferWidth()),
                                    static_cast<int>(d3d.GetBackBufferHeight()), false, false);
    }
    // 0x0B is SWP_NOSIZE, SWP_NOMOVE and SWP_NOREDRAW: the four zeros are ignored and only the
    // z-order changes.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, 0x0B);
    ShowWindow(window, SW_RESTORE);
    UpdateWindow(window);
    // The factors are 1/640 and 1/480, the scale from the 640x480 virtual screen to the real one.
    // A 1280x960 back buffer gives 2.0 for both, 640x480 gives 1.0.
    SetVirtualScreenFactors(static_cast<float>(d3d.GetBackBufferWidth()) * 0.0015625f,
                            static_cast<float>(d3d.GetBackBufferHeight()) * 0.0020833334f, 0.0f, 0.0f);
    step.Lap("window");

    SetUpScreenEffects();
    step.Lap("SetUpScreenEffects");
    CGameState& state = CGameState::GetInstance();
    d3d.compressedFormatsAllowed = state.compressedTexture ? 1 : 0;
    if (!bren::DirectoryExists(GetSaveFolder()))
        bren::MakeDirectory(GetSaveFolder(), 0x80);
    // Saves killed mid-way leave their temporary files; no write runs yet to own one.
    RemoveUnfinishedSaves(GetSaveFolder());
    step.Lap("saves");
    const bool registered = RegisterMedia();
    step.Lap("RegisterMedia");
    if (!registered) {
        bren::GetLogStream() << "Failed InitResource." << std::endl;
        return false;
    }
    // Textures and sounds read through one shared provider, which both must have before the
    // loading steps below.
    bren::ProviderRef provider(GetMountList());
    d3d.SetFileSource(provider);
    bren::CDSound8::GetInstance().SetResourceProvider(provider);
    InitSound();
    step.Lap("InitSound");
    // Ten times FLT_EPSILON.
    g_smallValueThreshold = 1.1920929e-06f;
    try {
        LoadGameTables();
    } catch (const bren::Common::CException& e) {
        // Only the tables the whole game stands on stop it here: the player is told why.
        bren::ReportError(std::string("The game cannot start: a core table is missing or damaged.\n") + e.what(),
                          "Thornvast");
        // Rethrown after the message, so the failure still ends the start-up instead of letting
        // the game run without its tables.
        throw;
    }
    step.Lap("LoadGameTables");
    BuildFadeTable();
    step.Lap("BuildFadeTable");
    CreateFonts();
    step.Lap("CreateFonts");
    InitInputDevices();
    step.Lap("InitInputDevices");
    RegisterBehaviorCommands();
    step.Lap("RegisterBehaviorCommands");
    bren::GetLogStream() << "Register BehaviorCommands:" << BehaviorCommandRegistry().size() << std::endl;
    InitVisualCaches();
    step.Lap("InitVisualCaches");
    SetDefaultWindowSkin("wnd00");
    InitEffects();
    step.Lap("InitEffects");
    LoadWordFilter();
    step.Lap("LoadWordFilter");
    InitHumanoidMotionHandlers();
    RegisterMotionEventHandlers();
    InitNpcMotionHandlers();
    step.Lap("motion_handlers");
    // The front-end scenes compose frames before any player has a view (a view makes these anew).
    SetUpScreenEffectHolders();
    step.Lap("SetUpScreenEffectHolders");
    auto* change = new CTaskChange(101);
    // The argument is added before the push, since the manager may use the task as soon as it
    // holds it.
    change->Arguments().push_back("logo.lua");
    GetTaskManager().Push(bren::MakeTaskHandle(change));
    SetRunning(true);
    bren::GetLogStream() << "Startup ms of InitResource:" << step.Text() << std::endl;
    return true;
}

bool CGameApplication::TermResource()
{
    // This handle is a second reference to the menu task; without dropping it the task would
    // outlive the Clear below.
    systemMenu_.release();
    GetTaskManager().Clear();
    // The fallback manager's tasks go before the services released below, so that a task's own
    // clean-up can still use them.
    Release("tasks", [] { bren::GetFallbackTaskManager().Clear(); });
    Release("EffectManager", [] { ReleaseEffectManager(); });
    Release("PlayerList", [] {
        // An exception is logged and kept inside this step, so the releases after it still run.
        try {
            CGameState::GetInstance().SetPlayerList(bren::ref_object<CPlayerList>());
        } catch (...) {
            bren::LogCaughtException();
        }
    });
    Release("ScreenEffects", [] { ReleaseScreenEffects(); });
    Release("BloomFilter", [] { ReleaseBloomFilter(); });
    Release("ScreenCapture", [] { ReleaseScreenCapture(); });
    Release("VisualCaches", [] { ClearVisualCaches(); });
    Release("SceneRegistries", [] { ClearEntityCaches(true, true); });
    Release("Minimap", [] { ReleaseMinimapResources(); });
    Release("VisualInstances", [] { ClearGeographyModelCache(); });
    Release("MovieCapture", [] { ShutdownMovieCapture(); });
    Release("SoundManager", [] { ReleaseSoundManager(); });
    Release("OnlineRequests", [] { PurgeFinishedRequests(true); });
    return true;
}

// Each case ends in a break, so handled messages also go on to DefaultProc.
LRESULT CGameApplication::OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        // A held systemMenu_ means a menu is open, and an empty task manager means there is
        // nothing to put one over. In both cases Escape falls to the branch below and is only
        // compared with the capture key.
        if (wParam == VK_ESCAPE && systemMenu_.empty() && !GetTaskManager().IsEmpty()) {
            systemMenu_ = bren::MakeTaskHandle(new CSystemMenuTask());
            GetTaskManager().Push(systemMenu_);
        } else {
            CGameState* state = nullptr;
            // GetInstance may throw; the exception is caught here because it must not pass through
            // the system's window procedure call.
            try {
                state = &CGameState::GetInstance();
            } catch (...) {
                bren::LogCaughtException();
            }
            // The capture key works only while exactly one player is playing: with none or with
            // two it does nothing.
            if (state && !state->captureSettings.empty() && static_cast<std::int32_t>(wParam) == state->captureSettings->key &&
                !state->currentPlayers.empty() && state->currentPlayers->CountPlaying() == 1)
                ToggleMovieCapture(window);
        }
        break;
    case WM_SETCURSOR:
        if (IsFullscreen())
            SetCursor(nullptr);
        break;
    case WM_PAINT:
        if (!GetTaskManager().IsEmpty()) {
            // The local reference keeps the task alive through Render even if its Update takes it
            // off the manager.
            bren::ref_object<bren::ITask> top = GetTaskManager().Top();
            if (top->Update())
                top->Render();
        }
        break;
    default:
        break;
    }
    return DefaultProc(window, message, wParam, lParam);
}

HWND GetMainWindow() { return g_gameApplication ? g_gameApplication->GetHwnd() : nullptr; }

// Has to be called when the menu ends; as long as the handle is held, Escape opens no other.
// Without an application it does nothing.
void ReleaseSystemMenuTask()
{
    if (g_gameApplication)
        g_gameApplication->DropSystemMenu();
}

} // namespace thv
