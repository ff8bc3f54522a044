/*
 * Defaults for commands that start against any target and have nothing to show or save.
 */
#include "game/world/ai/scheme_command.h"

namespace thv {

bool CSchemeCommand::CanStart(CAiBrain&, const CharacterEntry&) { return true; }

std::string CSchemeCommand::GetLabel() const { return std::string(); }

bren::XmlNodeRef CSchemeCommand::ToXml() const { return bren::XmlNodeRef(); }

} // namespace thv
