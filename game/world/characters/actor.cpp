/*
 * Ties an actor's identity to a held id object: both constructors fill the holder, and the id
 * calls go straight through it.
 */
#include "game/world/characters/actor.h"

namespace thv {

CActor::CActor(std::uint8_t idKind, std::uint32_t explicitId) : id_(CreateUniqueId(idKind, explicitId)) {}

CActor::CActor(const bren::ref_object<uniqueid>& holder) : id_(holder) {}

CActor::~CActor() { id_.release(); }

std::uint32_t CActor::GetId() const { return id_->GetId(); }

std::uint32_t CActor::RenewId(std::uint32_t argument) { return id_->Renew(argument); }

} // namespace thv
