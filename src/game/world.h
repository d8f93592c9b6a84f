// The world's shared state: the man's record, the 128 creature slots, the
// pools a level's horde is drawn from, the kill counters, the frame counter,
// the camera and the option flags; the scan codes of the keys the game reads,
// its random numbers and the clamp its movements are kept in bounds with.
#pragma once

#include <cstdint>

// The man. Seven 32-bit fields in this order.
struct PlayerRecord {
  int32_t frame;    // walk cycle 0..32
  int32_t dir;      // facing 0..63, half-steps of a heading
  int32_t state;    // 0 standing, 1/2 walking, 10..82 swinging, 1000.. dying
  int32_t health;   // 100 at start; 200 once the dying sequence has ended
  int32_t stamina;  // 0..100 (a blow at 1 leaves -1)
  float x, y;       // world position of the sprite's top-left corner
};

// One creature slot. Eleven 32-bit fields in this order.
struct MorvekRecord {
  int32_t kind;     // 0 empty, 1..3 pool + 1
  int32_t phase;    // walk phase 0..255
  float x, y;       // world position of the sprite's top-left corner
  float heading;    // 0..31, always whole
  int32_t damage;   // health taken from the man per frame of contact
  int32_t speed;    // sixteenths of a pixel per frame; also the phase step
  int32_t health;
  int32_t mood;     // 1 toward the man, -1 away
  int32_t action;   // 0 none, 3 left, 4 right; 100..323 dying sequences
  int32_t rally;    // degrees of the slot's rally point around the man
};

constexpr int kObjects = 128;  // object 0 is the man, 1..127 creature slots

extern PlayerRecord player;
extern MorvekRecord morvek[kObjects];
extern int32_t Morvek_Type[3];  // still to spawn per pool; -1 endless
extern int32_t morvek_total;    // 6N, or -1 for the endless horde
extern int32_t morvek_kuolo;    // kills in this level
extern int32_t timer;           // frame counter 0..63, +2 per frame
extern int32_t rx, ry;          // camera: world corner of the screen
extern int32_t Gore_Flag;       // 1 normally, 0 in the extra-gore mode
extern int32_t pelkopolku;      // 1 after "/d": no slider, no high scores

// Scan codes of the keys the game reads.
enum : int {
  KEY_ESC = 1,
  KEY_ENTER = 28,
  KEY_CTRL = 29,
  KEY_UP = 72,
  KEY_LEFT = 75,
  KEY_RIGHT = 77,
  KEY_DOWN = 80,
};

// Random 0..n-1: the system's generator modulo n.
int random_below(int n);

// v brought into lo..hi.
inline float Limit(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
