/*
 * Keeps a current and a previous sphere sweep for the geography set to read and replace through
 * the mover interface. Each replacement is counted, so a caller can check the final record and how
 * many times it was written.
 */
#pragma once
// A world object's move records as the geography set sees them (tests and benchmarks).
#include "game/world/geography/geography.h"

namespace geotest {

class Mover final : public thv::CGeographyMover {
public:
    Mover() = default;
    Mover(D3DXVECTOR3 position, D3DXVECTOR3 movement, float radius, DWORD flags = 0)
    {
        current.position = position;
        current.movement = movement;
        current.radius = radius;
        current.flags = flags;
    }
    const bren::CSphereSweep& GetMoveRecord(bool isCurrent) override { return isCurrent ? current : previous; }
    const bren::CSphereSweep& SetMoveRecord(const bren::CSphereSweep& record) override
    {
        ++sets;
        previous = current;
        // The mover keeps its own low 16 flag bits: current 0x00050003 and a record of 0x00070001
        // give 0x00070003.
        const DWORD low = current.flags & 0xffffu;
        current = record;
        current.flags = (record.flags & ~0xffffu) | low;
        return current;
    }
    float GetRadius() override { return current.radius; }

    bren::CSphereSweep current, previous;
    int sets = 0;
};

} // namespace geotest
