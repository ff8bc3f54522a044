#pragma once
// The conditions of schemes seen as filters over candidate characters: each node removes the
// candidates that fail it (the perception node adds one instead). Nodes are shared between all
// brains that use a definition and keep no state between calls.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_writer.h"
#include "game/world/ai/ai_condition.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CAiml;
class CCharacter;
class CScene;
using CharacterEntry = bren::ref_entry<CCharacter>;
using CandidateList = std::vector<CharacterEntry>;
// Candidates as plain pointers, for a gathering that makes references only for what is left.
using CandidatePointers = std::vector<CCharacter*>;

class CSchemeNode {
public:
    CSchemeNode() = default;
    CSchemeNode(const CSchemeNode&) = delete;
    CSchemeNode& operator=(const CSchemeNode&) = delete;

    virtual ~CSchemeNode() = default;
    // Whether one candidate passes for the observing character; true here.
    virtual bool Test(CCharacter& candidate, CCharacter& character);
    virtual void Filter(CCharacter& character, CandidateList& candidates) = 0;
    // The condition the node stands for; a shared record of zeros here.
    virtual const AiConditionSpec& GetRecord() const;
    virtual std::string GetLabel(const CAiml* context) const;
    virtual std::string GetTargetLabel() const;
    virtual bren::XmlNodeRef ToXml() const;
    // Filter over plain pointers: the same candidates kept in the same order. Here through
    // Filter, a reference for each; the nodes of this file filter the pointers themselves.
    virtual void FilterPointers(CCharacter& character, CandidatePointers& candidates);
    // The squared distance from the character past which Filter drops every candidate, so a
    // gathering may leave those out before it; negative when the node keeps no such bound.
    virtual float GetCandidateRange() const { return -1.0f; }

    // How the node filters, so that a scheme may take its candidates one at a time and stop at
    // the first that passes every node, with the same answer as filtering the whole list:
    // Whole needs the list (an extreme, an added candidate), Each keeps or drops a candidate by
    // itself (Keeps), Gate keeps the whole list or none of it, whoever is in it (Opens: asked
    // once, when a candidate first reaches the node, as FilterPointers asks it of a list that is
    // not empty).
    enum class Step : std::uint8_t { Whole, Each, Gate };
    virtual Step GetStep() const { return Step::Whole; }
    virtual bool Keeps(CCharacter& character, CCharacter& candidate);
    virtual bool Opens(CCharacter& character);
};

using SchemeNodeRef = bren::ref_object<CSchemeNode>;

// A condition read from an "if" record; its parameter is read once, when it is made.
class CConditionNode : public CSchemeNode {
public:
    explicit CConditionNode(const AiConditionSpec& record);

    void Filter(CCharacter& character, CandidateList& candidates) override;
    void FilterPointers(CCharacter& character, CandidatePointers& candidates) override;
    const AiConditionSpec& GetRecord() const override { return record_; }
    float GetCandidateRange() const override;
    Step GetStep() const override;
    bool Keeps(CCharacter& character, CCharacter& candidate) override;
    bool Opens(CCharacter& character) override;
    std::string GetLabel(const CAiml* context) const override;
    std::string GetTargetLabel() const override;
    bren::XmlNodeRef ToXml() const override;

    bool GetFlag() const { return flag_ != 0; }
    std::uint32_t GetStateMask() const { return stateMask_; }
    std::uint32_t GetStatKey() const { return statKey_; }
    std::int32_t GetNumber() const { return number_; }
    const std::string& GetActionName() const { return actionName_; }
    float GetSectorStart() const { return sectorStart_; }
    float GetSectorEnd() const { return sectorEnd_; }

private:
    template <class List>
    void FilterList(CCharacter& character, List& candidates);
    // The test of an Each condition; `from` is the observer's AI position.
    bool KeepsOne(CCharacter& observer, CCharacter& candidate, const D3DXVECTOR3& from) const;

    AiConditionSpec record_;
    std::uint8_t flag_ = 1;
    std::uint32_t stateMask_ = 0;
    std::uint32_t statKey_ = 0;
    std::int32_t number_ = 0;
    std::string actionName_;
    float sectorStart_ = 0.0f;
    float sectorEnd_ = 0.0f;
};

// ai.ifmsg: keeps every candidate.
class CMessageNode : public CSchemeNode {
public:
    explicit CMessageNode(const std::string& text) : text_(text) {}
    void Filter(CCharacter&, CandidateList&) override {}
    void FilterPointers(CCharacter&, CandidatePointers&) override {}
    Step GetStep() const override { return Step::Each; }
    bool Keeps(CCharacter&, CCharacter&) override { return true; }
    const std::string& GetText() const { return text_; }

private:
    std::string text_;
};

// ai.isAnimation: keeps the candidates whose current motion has the name.
class CMotionNode : public CSchemeNode {
public:
    explicit CMotionNode(const std::string& motion) : motion_(motion) {}
    bool Test(CCharacter& candidate, CCharacter& character) override;
    void Filter(CCharacter& character, CandidateList& candidates) override;
    void FilterPointers(CCharacter& character, CandidatePointers& candidates) override;
    Step GetStep() const override { return Step::Each; }
    bool Keeps(CCharacter& character, CCharacter& candidate) override { return Test(candidate, character); }

private:
    std::string motion_;
};

// Keeps the candidates the scene's route search reaches from the character.
class CReachableNode : public CSchemeNode {
public:
    void Filter(CCharacter& character, CandidateList& candidates) override;
    void FilterPointers(CCharacter& character, CandidatePointers& candidates) override;
    Step GetStep() const override { return Step::Each; }
    bool Keeps(CCharacter& character, CCharacter& candidate) override;
    // Whether the scene has a route from the character to the candidate, level to level.
    static bool Reaches(CScene& scene, CCharacter& character, CCharacter& candidate);
};

// The enemy brain's senses: appends the first character of the scene it senses.
class CPerceptionNode : public CSchemeNode {
public:
    // Only the bits 0x20 (sight) and 0x40 (near sense) of the mode are kept.
    CPerceptionNode(std::uint32_t senseMode, bool alert) : mode_(senseMode & 0x60u), alert_(alert ? 1 : 0) {}
    bool Test(CCharacter& candidate, CCharacter& character) override;
    void Filter(CCharacter& character, CandidateList& candidates) override;

private:
    std::uint32_t mode_;
    std::uint8_t alert_;
};

SchemeNodeRef MakeConditionNode(const AiConditionSpec& record);
SchemeNodeRef MakeMessageNode(const std::string& text);
SchemeNodeRef MakeMotionNode(const std::string& motion);
SchemeNodeRef MakeReachableNode();
SchemeNodeRef MakePerceptionNode(std::uint32_t senseMode, bool alert);

// Whether the perceiver may take the candidate for a foe.
bool IsHostileTarget(CCharacter& candidate, CCharacter& perceiver);

} // namespace thv
