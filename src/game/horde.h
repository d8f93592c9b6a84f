// The horde: the set-up of a level (the pools its horde is drawn from, the
// empty slots and the man's start), the spawn rule, and the morveks'
// behaviour (closing in, keeping away, steering, biting) and movement. The
// records and counters it works on are the world's.
#pragma once

// Sets up a level for slider value N; returns 1.
int InitLevel(int N);
// Creature slot i's update (1..127): the behaviour step while its walk phase
// is even or the slot is empty, then, unless it is dying, the ordered turn
// and, in the moving half of the gait, a step along the heading with a bite
// on contact.
void ProcessMorvek(int i);
// Behaviour step of slot i: spawn into an empty slot, then decide.
void AI(int i);
// 1 when slot i should keep away from the man, 0 when it should close in.
int Cowardice(int i);
// Turn order (0, 3 left, 4 right) toward (1) or away from (0) the goal.
int GetAngle(int i, int toward);
// Turn order toward the man, or the rally point when he is far.
int _GetAngle(int i);
// Turn order toward the slot's rally point.
int _GetAngle2(int i);
// Steering compares squared distances and takes the angles of whole
// headings from a table; tests switch to the plain form (the angles worked
// out from the heading, the distances' square roots) to compare.
void use_plain_steering(bool on);
