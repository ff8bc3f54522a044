#pragma once
// Stand-in: the arena member builder and the arena definition's text handles (issue 90) replace
// this least body. It reads the named ".arml" definition, takes the first group of the entry
// and makes each mob core of it an enemy of that core's kind (spawned with the options) at the
// group's level, ten apart in a row; a definition that does not load or an empty entry makes
// none.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"

namespace thv {

class CCharacter;

struct CArenaMemberBuilder {
    using Options = std::map<std::string, std::string>;
};

std::vector<bren::ref_object<CCharacter>> BuildArenaDuel(const std::string& definition, std::int32_t entry,
                                                         const CArenaMemberBuilder::Options& options);

} // namespace thv
