// One frame of a level, from the objects' updates to the finished picture in
// the off-screen frame: everything the frame loop does between its Esc test
// and its pacing wait.
#pragma once

// Update pass, camera, ground window, blood, objects, status bars and the
// kill counter, in this order.
void LevelFrame();
// The kill counter's value: kills so far in the endless horde, otherwise the
// morveks still to kill.
int KillCounterValue();
