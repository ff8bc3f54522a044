// Key-frame table files: the directory reader, every column through the typed key tables and
// the animation list built on top of them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/io/stream.h"
#include "framework/scene/animation_list.h"
#include "framework/scene/mta_table.h"
#include "platform/win32/module.h"

namespace {

// Reads the input as a key-frame table and then as an animation list, both over one memory stream.
// For each column of a loaded table, the name at its offset is read first, then the row's own
// reader runs, then three fixed table types try the same bytes whatever the name says. They share
// the stream's position, so ReadAs seeks back before every read.
template <class Table>
void ReadAs(bren::CStream& s, DWORD offset, const std::string& name)
{
    Table t;
    try {
        if (s.Seek(static_cast<LONG>(offset), bren::STREAM_SEEK_BEGIN))
            t.Read(s, name);
    } catch (const bren::Common::CException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The log goes to a folder of its own, not beside the harness.
    char folder[] = "/tmp/thv-fuzz-mta-XXXXXX";
    // mkdtemp fills in the X characters in place, hence the writable array. If it fails, the
    // install root is left unset.
    if (mkdtemp(folder))
        platform::SetInstallRoot(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    bren::CMemoryStream s(data, static_cast<DWORD>(size), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
    bren::CMtaTable table(s);
    if (table.IsLoaded()) {
        for (DWORD i = 0; i < table.GetRowCount(); ++i) {
            const bren::CMtaRow* row = table.GetRowAt(i);
            for (const auto& [position, offset] : row->columnsByPosition) {
                std::string name;
                s.Seek(static_cast<LONG>(offset), bren::STREAM_SEEK_BEGIN);
                s.ReadString16(name, 255);
                // Continues from where the name ended, whereas the ReadAs calls start again at the
                // column's offset.
                row->ReadKeyTable(s, name);
                ReadAs<bren::CFloat10KeyTable>(s, offset, name);
                ReadAs<bren::CIntShortKeyTable>(s, offset, name);
                ReadAs<bren::CIntArrayKeyTable>(s, offset, "");
                (void)position;
            }
        }
    }
    try {
        // Built even when the table did not load.
        const bren::PoseMap poses = {{"a", 0}, {"b", 1}, {"stand", 2}};
        bren::CAnimationList list(s, poses);
    } catch (const bren::Common::CException&) {
    }
    return 0;
}
