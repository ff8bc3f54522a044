#include "framework/script/script_file.h"

namespace bren {

StreamRef OpenScriptFile(const std::string&)
{
    return StreamRef();
}

} // namespace bren
