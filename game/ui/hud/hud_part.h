#pragma once
// The interface of the head-up display's parts, and the process-wide pause-menu flag that some of
// them obey.
namespace thv {

class CHudPart {
public:
    virtual ~CHudPart() = default;
    // One frame.
    virtual void Update() = 0;
    // Draws at the given place of the 640 x 480 virtual screen (some parts ignore it).
    virtual void Draw(int x, int y) = 0;
    virtual void Reset() {}
};

// True while the pause menu exists; false at start. The script timer does not count meanwhile.
bool IsPauseMenuOpen();
void SetPauseMenuOpen(bool open);

} // namespace thv
