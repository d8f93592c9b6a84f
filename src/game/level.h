// A level: its palette of play with the ground and blood pictures, the
// objects' updates, and one frame from those updates to the finished picture
// in the off-screen frame: everything the frame loop does between its Esc
// test and its pacing wait.
#pragma once

// Loads the world picture `name`, the blood layer and the palette of play:
// the man's and the morveks' colours, the status bars' and the blood's
// (chosen by Gore_Flag). Returns the result of loading the world picture.
int LoadBG(const char* name);
// Object i's update: 0 the man, 1..127 a creature slot.
void ProcessAction(int i);
// Update pass, camera, ground window, blood, objects, status bars and the
// kill counter, in this order.
void LevelFrame();
// The kill counter's value: kills so far in the endless horde, otherwise the
// morveks still to kill.
int KillCounterValue();
