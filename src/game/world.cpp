/*
 * Holds the shared state's storage, all zero at start as statics, and random_below built on the
 * runtime's generator.
 */
#include "game/world.h"

#include "pc/crt.h"

PlayerRecord player;
MorvekRecord morvek[kObjects];
int32_t Morvek_Type[3];
int32_t morvek_total;
int32_t morvek_kuolo;
int32_t timer;
int32_t rx, ry;
int32_t Gore_Flag;
int32_t pelkopolku;

int random_below(int n) { return crt_rand() % n; }
