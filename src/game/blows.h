// The axe blow: three sweep points in an arc in front of the man wound every
// morvek they meet, once each, with a strength that halves per morvek struck.
#pragma once

// x0, y0: the man's sprite corner (integer parts); facing: his heading 0..31.
void Hit(int x0, int y0, int facing);
