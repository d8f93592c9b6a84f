// The module player: the entry points the game calls (Play, Stop),
// host-channel choice, and the tick function Tracker() that plays one tick of
// the song. Its state record and the channels' final volume are in state.h.
//
// Tracker() is a plain function over Player_State and the loaded tables; it
// ends by calling the card driver's tick operation (none for CARD_NONE), so it
// can be driven without any card. Play hands it to the driver as the tick the
// card's clock runs.
#pragma once

#include "music/state.h"

// Starts the song at position `order` (0..ord_num; anything else is ignored):
// resets the whole state, then starts the card's output and sets the tempo.
void Play(int order);
// Stops the music on the card; Player_State keeps its contents.
void Stop();

// The channel a track's new note shall use: the first free one, else the
// quietest background one, else `channel`.
int Find_Host(int channel);
// 0 when a note on the row only sets a tone portamento's target (G or L with
// the channel's own instrument on a sounding channel), else 1.
int NoteTrigger(int channel, int command, int instrument);
// 0..n-1 from the shared generator (crt_rand), or 0 without drawing for n 0.
int random(int n);

// One tick of the song: row pass, effect pass, song advance, fade-out and
// envelopes, pan pass, then the driver's tick operation.
void Tracker();
// Called at the start of every tick, before the row is played, when set (the
// game leaves it null): lets a tool follow the song position tick by tick.
extern void (*Tracker_Watch)();
