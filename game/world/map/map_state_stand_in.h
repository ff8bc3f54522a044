#pragma once
// Stand-in: the saved map state (issue 53) replaces this store. It keeps the entries the
// characters write when the scene captures its state; nothing reads them back yet.
#include <vector>

#include "framework/core/ref_object.h"
#include "game/data/enemy_tables.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CMapState {
public:
    struct Breakable {
        bren::ref_object<CBreakableRecord> record;
        D3DXVECTOR3 position;
        D3DXVECTOR3 direction;
    };

    void AddBreakable(const bren::ref_object<CBreakableRecord>& record, const D3DXVECTOR3& position,
                      const D3DXVECTOR3& direction)
    {
        breakables_.push_back({record, position, direction});
    }
    const std::vector<Breakable>& GetBreakables() const { return breakables_; }

private:
    std::vector<Breakable> breakables_;
};

} // namespace thv
