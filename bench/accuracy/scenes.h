// The rooms of the accuracy benchmark as plain numbers, turned both into
// the reference tracer's scene and into a preparation file for zrrad, and
// the points where the two are compared.
#pragma once

#include <string>
#include <vector>

#include "reference.h"

namespace accscene {

struct Box {
  accref::Vec low, high;
};

struct Room {
  std::string name;
  double width = 4, depth = 4, height = 3;
  double walls = 0.5, floor = 0.5, ceiling = 0.5;  // reflectances
  bool pointLight = false;
  accref::Vec light{};
  bool panel = false;   // a square ceiling panel facing down, centred over the room
  double panelSide = 0.6, panelHeight = 2.99;
  double flux = 1000;
  bool table = false;
  Box tableBox{{1.4, 1.6, 0.71}, {2.6, 2.4, 0.75}};
  double tableReflectance = 0.5;
  // A cabinet standing on the floor against the wall x = 0; without its
  // bottom face when open.
  bool cabinet = false;
  Box cabinetBox{{0, 1.5, 0}, {0.5, 2.5, 0.9}};
  bool cabinetOpen = false;
  // A closed block standing on the floor (a desk or a low cupboard).
  bool block = false;
  Box blockBox{{1.4, 1.6, 0}, {2.6, 2.4, 0.75}};
  // Two partitions from the floor to the ceiling closing off the corner
  // x > lCorner, y > lCorner: an L-shaped room.
  bool lShaped = false;
  double lCorner = 2;
  // The floor, the ceiling and the two outer walls that run on behind the
  // partitions cut where the partitions stand, as a user may model them.
  bool cutAtPartitions = false;
  // Cut, and the pieces behind the partitions left out of the model.
  bool closedOffLeftOut = false;
};

// The closed box, the room with a point light, the room with a panel and a
// table at an office light level and at a tenth of it, the room with a
// point light and a cabinet against a wall (and 2 cm off it, and open at
// the bottom), the panel over a closed block on the floor, and an L-shaped
// room lit in one leg, with its surfaces whole and cut at the partitions.
std::vector<Room> benchmarkRooms();

accref::Scene referenceScene(const Room &room);

// Writes the room as a preparation file; false when a step fails.
bool writePreparation(const Room &room, const std::string &path);

// A named set of receiver points with their normals.
struct Probe {
  std::string name;
  std::vector<accref::Vec> points, normals;
  // A line across a shadow or away from where furniture meets a wall or
  // the floor (its errors are reported apart from the grids').
  bool shadowLine = false;
};

std::vector<Probe> probes(const Room &room);

}  // namespace accscene
