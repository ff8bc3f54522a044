#pragma once
// The start-up of the screen effects: the state blocks of the effects that are switched on are
// registered with the device, each effect is checked against the device once, and an effect the
// device cannot do is switched off for the run. The log gets one line per effect.

namespace thv {

// Each false when its setting is off; worked out once (per start-up) and then answered from memory.
bool IsBloomSupported();
bool IsBlurSupported();
bool IsSmashSupported();

// Writes "ScreenEffect State {" with "\t<name>:<ok|off|invalid>" for Blur, Bloom and Smash and "}",
// and registers the "bloom" texture-description condition.
void SetUpScreenEffects();

} // namespace thv
