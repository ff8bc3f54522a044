/*
 * Holds the default text of the two settings files as raw string literals and hands one out by
 * file name. CheckBeforeRun writes that text into a new file when an installation lacks it and the
 * settings tool cannot be started. Both texts are static constants, so the returned pointer stays
 * valid for the whole run and the caller frees nothing.
 */
#include "game/app/default_settings.h"

namespace thv {

namespace {

// Kept equal to the sample's files (a program check compares them).
const char kSettingIni[] = R"ini(; Display and device settings of the sample installation (normally written by the settings tool).
[CurrentSetting]
ScreenWidth=640
ScreenHeight=480
BitDepth=32
Windowed=1
MultiSample=false
MinFilter=D3DTEXF_LINEAR
MagFilter=D3DTEXF_LINEAR
MipFilter=D3DTEXF_POINT
SwapEffect=D3DSWAPEFFECT_DISCARD
; Weather such as falling snow in the maps that have it.
EnvEffect=true
; Screen effects: the glow of bright parts, the motion trail and the shattering screen.
Bloom=true
Blur=true
Smash=true
; After-images of fast moves.
VisualAF=true
; Practice mode: the key (VK_F1 to VK_F8) that records a combo to register.
RGComboKey=VK_F4

[MultiSampleType]
Type00=D3DMULTISAMPLE_4_SAMPLES
Type01=D3DMULTISAMPLE_2_SAMPLES

[DepthStencilFormat]
Format00=D3DFMT_D24S8
Format01=D3DFMT_D24X8
Format02=D3DFMT_D16

[DeviceBehavior]
BackBufferCount=1
BackBufferCountLower=1
FpuPreserve=false
MultiThreaded=false
PureDevice=false

[QueryCaps]
VertexShaderVersion=0.0

; Movie capture: the capture key records play as an AVI movie (or numbered bitmaps) with its
; sound into capture\YYYYMMDD\ beside the game. Off unless Capture is 1.
[Capture]
Capture=0
; 1 keeps the movie in real time (frames repeated when the game falls behind); sound needs it.
Skip=1
; 1 scales and writes the frames on a worker thread.
Thread=0
; avi or bmp.
Format=avi
; F5 to F12 starts and stops a capture.
Key=F8
; Movie frame size in pixels; without Width and Height the screen's size.
Width=320
Height=240
; high averages the pixels when the frame is scaled, low takes the nearest.
Quality=low
; Seconds after which a capture stops by itself.
TimeLimit=30
; 1 shows the capture logo in the bottom-right corner of the picture.
Mark=1
; The folder of the captures; empty is "capture" beside the game.
Path=
; Sound from the default recording device, in this format.
Sound=1
SoundChannels=2
SoundSamplesPerSec=22050
SoundBitsPerSample=16
)ini";

// Both sections give the same sixteen names, UP to L, once for keys and once for pad buttons.
// WriteNewFile puts these bytes down unchanged, so the file on disk gets the literal's bare LF
// line ends.
const char kInput00Ini[] = R"ini(; Input of player 1 (normally written by the settings tool).
[DeviceType]
Type=Multiple
DeviceID=0

[Keyboard]
UP=UP
DOWN=DOWN
LEFT=LEFT
RIGHT=RIGHT
A=Z
B=X
C=C
D=SHIFT
E=SPACE
F=A
G=S
H=V
I=NUMPAD0
J=NUMPAD1
K=NUMPAD2
L=NUMPAD3

[GamePad]
UP=PAD_UP
DOWN=PAD_DOWN
LEFT=PAD_LEFT
RIGHT=PAD_RIGHT
A=PAD_BUTTON1
B=PAD_BUTTON2
C=PAD_BUTTON3
D=PAD_BUTTON4
E=PAD_BUTTON5
F=PAD_BUTTON6
G=PAD_BUTTON7
H=PAD_BUTTON8
I=PAD_BUTTON9
J=PAD_BUTTON10
K=PAD_BUTTON11
L=PAD_BUTTON12
)ini";

} // namespace

// The comparison is exact and case-sensitive, so "Setting.ini" gives null. WriteNewFile takes
// strlen of the result without a null test, so a name added to the list in CheckBeforeRun needs
// its text here too.
const char* DefaultSettingsText(const std::string& name)
{
    if (name == "setting.ini")
        return kSettingIni;
    if (name == "input00.ini")
        return kInput00Ini;
    return nullptr;
}

} // namespace thv
