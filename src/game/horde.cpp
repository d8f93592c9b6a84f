#include "game/horde.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "game/angles.h"
#include "game/blood.h"
#include "game/sfx.h"
#include "game/world.h"

namespace {

constexpr int kOverkill = 99;  // the slider value of the endless horde

// Integer part of a difference, as a magnitude.
int abs_trunc(double v) { return std::abs(static_cast<int>(v)); }

// Fills empty slot i from a random pool, out of the man's sight.
void Spawn(int i) {
  const int t = random_below(3);
  if (Morvek_Type[t] == 0) return;
  --Morvek_Type[t];

  // Keep-out rectangle: most of the screen around the man.
  int left = static_cast<int>(player.x - 190);
  int top = static_cast<int>(player.y - 130);
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  int X, Y;
  do {
    X = 20 + random_below(580);
    Y = 20 + random_below(320);
  } while (X > left && X < left + 320 && Y > top && Y < top + 200);

  MorvekRecord& m = morvek[i];
  const int k = morvek_kuolo / 100;
  m.health = 10 * (t + k) + 1;
  m.kind = t + 1;
  m.heading = static_cast<float>(random_below(32));
  m.phase = random_below(64);
  m.damage = 6 * (t + k) + 1;
  m.speed = static_cast<int>((9 - 3 * t) + morvek_kuolo / 200.0);
  if (m.speed > 10) m.speed = 10;
  m.x = static_cast<float>(X);
  m.y = static_cast<float>(Y);
  m.rally = (72 * i) % 360;
}

bool g_plain_steering = false;

// Distance from the point `d` ahead of slot m along `a` to the goal; a
// negative result means that point lies exactly on the goal.
double AheadDistance(const MorvekRecord& m, double d, const angles::Direction& a, double gx, double gy) {
  const int ex = abs_trunc(m.x + d * a.c - gx);
  const int ey = abs_trunc(m.y + d * a.s - gy);
  if (ex == 0 && ey == 0) return -1.0;
  return std::sqrt(static_cast<double>(ex * ex + ey * ey));
}

// The steering test toward goal (gx, gy): compares the heading one step to
// the left with the present one by how near the point d ahead of each comes
// to the goal. `far_goal_rally` sends a goal beyond 160 pixels to the rally
// point instead. The plain form, as the game first worked it out.
int SteerPlain(int i, double gx, double gy, bool far_goal_rally) {
  const MorvekRecord& m = morvek[i];
  const int dx = abs_trunc(gx - m.x);
  const int dy = abs_trunc(gy - m.y);
  if (dx == 0 || dy == 0) return 0;
  const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
  if (far_goal_rally && d > 160) return _GetAngle2(i);

  const double h = (m.heading + 8) * 11.25;
  double left = h - 11.25;
  if (left < 0) left += 360;
  double ahead = h;
  if (ahead > 359) ahead -= 360;

  const double da = AheadDistance(m, d, angles::degrees(left), gx, gy);
  if (da < 0) return 3;
  const double db = AheadDistance(m, d, angles::degrees(ahead), gx, gy);
  if (db < 0) return 4;
  if (d > da && d > db) return 0;
  if (da < db) return 3;
  if (da > db) return 4;
  return 0;
}

// The squared distance (whole pixels each way) from the point `d` ahead of
// slot m along `a` to the goal; 0: the point lies on the goal.
int64_t AheadSquared(const MorvekRecord& m, double d, const angles::Direction& a, double gx, double gy) {
  const int64_t ex = abs_trunc(m.x + d * a.c - gx);
  const int64_t ey = abs_trunc(m.y + d * a.s - gy);
  return ex * ex + ey * ey;
}

// SteerPlain's orders with one square root instead of three: its distances
// are square roots of whole numbers, and a correctly rounded square root
// orders whole numbers (below 2^50) as they are ordered, so the numbers are
// compared instead. The angles of a whole heading (as the horde's always
// are) come straight from the table of multiples of 11.25 degrees.
int Steer(int i, double gx, double gy, bool far_goal_rally) {
  if (g_plain_steering) return SteerPlain(i, gx, gy, far_goal_rally);
  const MorvekRecord& m = morvek[i];
  const int dx = abs_trunc(gx - m.x);
  const int dy = abs_trunc(gy - m.y);
  if (dx == 0 || dy == 0) return 0;
  const int64_t dd = int64_t{dx} * dx + int64_t{dy} * dy;
  if (far_goal_rally && dd > 160 * 160) return _GetAngle2(i);
  const double d = std::sqrt(static_cast<double>(dd));

  angles::Direction left, ahead;
  const bool whole = m.heading >= 0 && m.heading < 32 && static_cast<float>(static_cast<int>(m.heading)) == m.heading;
  if (whole) {
    // The angles are k - 1 and k (less a full turn from 360 on) times
    // 11.25 degrees, exactly.
    const int k = static_cast<int>(m.heading) + 8;
    left = angles::quarter_steps(k - 1);
    ahead = angles::quarter_steps(k >= 32 ? k - 32 : k);
  } else {
    const double h = (m.heading + 8) * 11.25;
    double left_degrees = h - 11.25;
    if (left_degrees < 0) left_degrees += 360;
    double ahead_degrees = h;
    if (ahead_degrees > 359) ahead_degrees -= 360;
    left = angles::degrees(left_degrees);
    ahead = angles::degrees(ahead_degrees);
  }

  const int64_t da = AheadSquared(m, d, left, gx, gy);
  if (da == 0) return 3;
  const int64_t db = AheadSquared(m, d, ahead, gx, gy);
  if (db == 0) return 4;
  if (dd > da && dd > db) return 0;
  if (da < db) return 3;
  if (da > db) return 4;
  return 0;
}

// A morvek in contact bites the man, sprays his blood and pushes him back.
void Bite(const MorvekRecord& m) {
  const int s = 1 + random_below(2);
  StartFX(s, 255, 41000 + random_below(2048), 128);
  StartFX(3, 255, 22100 + random_below(2048), 128);
  if (Gore_Flag == 0)
    Spray(static_cast<int>(player.x) + 20, static_cast<int>(player.y) + 20,
          11 * static_cast<int>(m.heading) + 180, 10 * m.damage);
  player.health -= m.damage;
  player.x += player.x < m.x ? -5 : 5;
  player.y += player.y < m.y ? -5 : 5;
  player.x = Limit(player.x, 20, 580);
  player.y = Limit(player.y, 20, 340);
}

}  // namespace

void ProcessMorvek(int i) {
  MorvekRecord& m = morvek[i];
  if ((m.phase & 1) == 0 || m.kind == 0) AI(i);
  if (m.kind == 0) return;
  if (m.action >= 100) return;  // dying

  if (m.action == 3) {
    m.heading -= 1;
    if (m.heading < 0) m.heading = 31;
    m.action = 0;
  } else if (m.action == 4) {
    m.heading += 1;
    if (m.heading > 31) m.heading = 0;
    m.action = 0;
  }
  if (m.phase & 64) {  // the standing half of the gait
    m.action = 0;
    return;
  }

  const angles::Direction r = angles::step(m.heading);
  m.x += m.speed * r.c / 16;
  m.y += m.speed * r.s / 16;
  if (abs_trunc(m.x - player.x) < 10 && abs_trunc(m.y - player.y) < 10 && player.health > 0)
    Bite(m);
  m.x = Limit(m.x, 20, 580);
  m.y = Limit(m.y, 20, 340);
  m.action = 0;
}

int InitLevel(int N) {
  for (MorvekRecord& m : morvek) {
    m.kind = 0;
    m.action = 0;
    m.x = 100.0f;
    m.y = 100.0f;
  }
  Morvek_Type[0] = 3 * N;
  Morvek_Type[1] = 2 * N;
  Morvek_Type[2] = N;
  morvek_kuolo = 0;
  morvek_total = 6 * N;
  if (N == kOverkill) {
    Morvek_Type[0] = Morvek_Type[1] = Morvek_Type[2] = -1;
    morvek_total = -1;
  }
  player = PlayerRecord{};
  player.x = 300.0f;
  player.y = 180.0f;
  player.health = 100;
  player.stamina = 100;
  return 1;
}

void AI(int i) {
  MorvekRecord& m = morvek[i];
  if (m.kind == 0) {
    Spawn(i);
    if (m.kind == 0) return;
  }
  const bool wounded = 2 * m.kind > m.health;
  if (wounded || Cowardice(i) == 1) {
    if (m.action == 0) m.action = GetAngle(i, 0);
    m.mood = -1;
    // Clear of the man on both axes, a wounded morvek recovers.
    if (wounded && abs_trunc(m.x - player.x) > 50 && abs_trunc(m.y - player.y) > 50)
      m.health = 10 * (m.kind + 1);
  } else {
    if (m.action == 0) m.action = GetAngle(i, 1);
    m.mood = 1;
  }
}

int Cowardice(int i) {
  if (player.health < 1) return 1;
  const MorvekRecord& m = morvek[i];
  const int ax = abs_trunc(player.x - m.x);
  const int ay = abs_trunc(player.y - m.y);
  if (ax == 0 && ay == 0) return 0;
  // Within 60 pixels, trunc(sqrt(p)) < 60, exactly when p < 3600: a morvek
  // that near attacks, without the square root.
  const int p = ax * ax + ay * ay;
  if (p < 60 * 60) return 0;
  const int dp = static_cast<int>(std::sqrt(static_cast<double>(p)));
  // A fellow is nearer than the man when trunc(sqrt(b)) < dp, that is when
  // b < dp * dp: the same test without a square root per slot.
  const int dp2 = dp * dp;
  for (int j = 1; j < kObjects; ++j) {
    if (j == i || morvek[j].kind == 0) continue;
    const int bx = abs_trunc(m.x - morvek[j].x);
    const int by = abs_trunc(m.y - morvek[j].y);
    if (bx * bx + by * by < dp2) return 0;
  }
  return 1;
}

int GetAngle(int i, int toward) {
  const int r = _GetAngle(i);
  if (toward == 1) return r;
  if (r == 3) return 4;
  if (r == 4) return 3;
  return 0;
}

void use_plain_steering(bool on) { g_plain_steering = on; }

int _GetAngle(int i) { return Steer(i, player.x, player.y, true); }

int _GetAngle2(int i) {
  const angles::Direction a = angles::degrees(morvek[i].rally);
  double gx = player.x + 160 * a.c;
  double gy = player.y + 160 * a.s;
  gx = gx < 60 ? 60 : (gx > 540 ? 540 : gx);
  gy = gy < 60 ? 60 : (gy > 300 ? 300 : gy);
  return Steer(i, gx, gy, false);
}
