#pragma once
// One step an AI brain carries out for its character. Schemes hold command prototypes; a brain
// that adopts a scheme queues clones and updates the front one once a frame until it is done.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_writer.h"

namespace thv {

class CAiBrain;
class CCharacter;
using CharacterEntry = bren::ref_entry<CCharacter>;

// Status bytes of CSchemeCommand::Update as the brain's queue reads them.
enum : std::uint8_t {
    SCHEME_DONE = 0,
    SCHEME_RUNNING = 1,
    SCHEME_UNREACHABLE = 253, // failed; the target's character becomes the chase target
    SCHEME_FAILED = 254,      // failed; the brain turns calm
    SCHEME_ABANDON = 255,     // the brain clears its scheme without notice
};

// Written to motionChanged by a command that changed its character's motion this frame.
inline constexpr std::int32_t kSchemeMotionChanged = 2;

class CSchemeCommand {
public:
    CSchemeCommand() = default;
    CSchemeCommand(const CSchemeCommand&) = default;
    CSchemeCommand& operator=(const CSchemeCommand&) = default;

    virtual ~CSchemeCommand() = default;
    // A new command in its starting state; every random choice is drawn here.
    virtual bren::ref_object<CSchemeCommand> Clone() const = 0;
    // Whether the command can be carried out against the candidate (possibly empty).
    virtual bool CanStart(CAiBrain& brain, const CharacterEntry& target);
    // One frame of work; motionChanged is 0 on entry.
    virtual std::uint8_t Update(CAiBrain& brain, std::int32_t& motionChanged) = 0;
    // The partner-AI editor's name of the command; empty here.
    virtual std::string GetLabel() const;
    // The "do" element that saves the command; empty here (only rule commands are saved).
    virtual bren::XmlNodeRef ToXml() const;
};

using SchemeCommandRef = bren::ref_object<CSchemeCommand>;
using SchemeCommandList = std::vector<SchemeCommandRef>;

} // namespace thv
