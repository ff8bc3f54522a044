// libFuzzer harness: texture descriptions parsed with a variable set and a registered
// condition; errors of required attributes arrive as exceptions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "framework/core/exception.h"
#include "framework/gfx/tml.h"
#include "fuzz/fuzz_support.h"

namespace {

class Toggle final : public bren::CTmlCondition {
public:
    bool Evaluate(bren::CTml&) override { return (++calls & 1) != 0; }
    unsigned calls = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::UseTemporaryInstallRoot("tml");
    bren::RegisterTmlCondition("bloom", new Toggle());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    bren::CMemoryStream stream(data, DWORD(size), GENERIC_READ, 0);
    bren::CTml tml;
    tml.variables["$v"] = "0x20";
    try {
        if (tml.Parse(stream, "f.tml"))
            bren::TmlDisplayKey(tml.key);
    } catch (const bren::Common::CException&) {
    }
    return 0;
}
