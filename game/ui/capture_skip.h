#pragma once
// Stand-in: the movie capture answers this query once it exists.
// The movie capture's say on frame skipping. No capture exists yet, so skipping is always
// allowed; the game installs this as the frame timer's query at start-up.
bool IsCaptureSkipAllowed();

// Makes the framework's game frame timers ask IsCaptureSkipAllowed.
void InstallCaptureSkipQuery();
