#pragma once
// Test facilities of headless runs, off unless their environment variables are set:
//
//   THV_INPUT_SCRIPT  a text file of input to feed, one action a line: "<frame> <action> [arg]"
//                     after that many presented frames. Actions: "down NAME", "up NAME" (a key
//                     by virtual-key name: ESCAPE, RETURN, SPACE, UP, A, F4, VK_ESCAPE, 0x1B),
//                     "text UTF-8" (typed text), "pad BITS" (the pad of joystick 0: bits 0..3
//                     up, down, left, right; bits 4..15 buttons 1..12), "sdlpad attach" /
//                     "sdlpad detach" (an SDL virtual game controller of 6 axes, 11 buttons and
//                     a hat, plugged in or out), "sdlhat up|rightdown|centre|...", "sdlbutton
//                     NAME down|up" (a controller button by SDL's name: a, b, start, back,
//                     leftshoulder, ...), "quit", "keep [note]"
//                     (that frame is written to THV_FRAME_DIR whatever THV_FRAME_EVERY says).
//                     '#' starts a comment line.
//   THV_FRAME_DIR     a folder into which presented frames are written as PNG files
//                     (frame00001.png, ...); THV_FRAME_EVERY=N keeps every Nth only, 0 only
//                     those the input script keeps.
//   THV_FIXED_CLOCK=1 the clock moves exactly one frame length per frame and the calendar
//                     starts at 2026-01-01 00:00:00 UTC, so recorded input replays to the same
//                     state, frames and saves on any machine.
//
// Relative paths are taken against the folder the program starts in.
// Input goes in as host events, so it takes the same path as real keys and pads.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace platform {

// Reads the facilities' settings while the program is still in the folder it started in; false
// with the reason in error when a named input script cannot be read.
bool StartTestFacilities(std::string& error);
// Installs the fixed clock when THV_FIXED_CLOCK=1; call first thing on the main thread.
void InstallFixedClockIfWanted();
// Called once per presented frame (after the present).
void AdvanceInputScript();
// True when input is fed or frames are written: such a run presents every frame it steps, so its
// frame numbers name the same moments of play however busy the machine is.
bool IsScriptedRun();
// Called once per frame just before the present: writes the back buffer when asked to.
void DumpFrameIfWanted(IDirect3DDevice8* device);

// Writes 32-bit BGRA rows (top row first) as an 8-bit RGB PNG; false on failure.
bool WritePng(const std::string& path, const unsigned char* bgra, unsigned width, unsigned height, unsigned pitch);
// Reads back a PNG (frames this facility wrote; at most 8192 pixels a side) as 0x00RRGGBB
// pixels, top row first; false for a file that does not read.
bool ReadPng(const std::string& path, std::vector<std::uint32_t>& pixels, unsigned& width, unsigned& height);
// The virtual-key code of a name ("ESCAPE", "VK_F4", "A", "0x1B"); -1 when unknown.
int VirtualKeyFromName(const std::string& name);

} // namespace platform
