#pragma once

class CBaseMap;

// Points a content map (world maps and places) at table 0 of the map table repository:
// cost table, equivalence table, changing-height and fly cost. Without a repository the
// engine's impassable defaults stay.
void UseMapTableZero(CBaseMap& map);
