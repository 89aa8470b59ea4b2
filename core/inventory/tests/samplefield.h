#pragma once

// The inventory tests' field of the sample forecast's area.

#include "gribinventory.h"

#include <string>
#include <utility>

namespace testutil {

// One field of a 1-degree grid over 25..70 N, 60 W..30 E (the sample
// forecast's area), run 2026-12-29 00:00 UTC, simple packing.
inline zef::InventoryField sampleAreaField(std::string element, std::string valid)
{
    zef::InventoryField f;
    f.edition = 2;
    f.element = std::move(element);
    f.level = "heightAboveGround:10";
    f.ref = "202612290000";
    f.valid = std::move(valid);
    f.grid = "regular_ll";
    f.ni = 91;
    f.nj = 46;
    f.north = 70;
    f.south = 25;
    f.west = -60;
    f.east = 30;
    f.di = 1;
    f.dj = 1;
    f.packing = "grid_simple";
    return f;
}

} // namespace testutil
