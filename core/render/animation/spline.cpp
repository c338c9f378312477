// Spline: editing of knots and handles, selection, lazy lengths and the
// evaluation of its cubic Bezier segments.
#include "spline.h"

#include <cmath>
#include <cstdlib>

namespace {

// Stores a curve as knots at points 0, 3, 6 and so on with their handles between them, so n knots
// take 3n - 2 points; the first has no incoming handle and the last no outgoing one. A closed
// curve ends in a copy of knot 0, which edits have to keep in step. Public edits go through
// InsertKnot, RemoveKnot, FlipJoin and MovePoint. They mark lengths or selection as changed, and
// the getters rebuild those when next asked. Evaluation picks a segment with Segment and works on
// its four points.
constexpr int kChords = 20;          // chords a segment length is measured with
constexpr float kChordStep = 0.05f;  // 1 / kChords
constexpr float kEndEpsilon = 1e-6f;

void set3(float *out, float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

float chord(const float *a, const float *b) {
  return std::hypot(std::hypot(b[0] - a[0], b[1] - a[1]), b[2] - a[2]);
}

// A cheap distance, used to tell whether two points coincide.
float manhattan(const float *a, const float *b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

float norm(const float *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void cross(const float *a, const float *b, float *out) {
  float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  set3(out, x, y, z);
}

// The cubic Bezier of the four points at t.
void bezier(const float *p0, const float *p1, const float *p2, const float *p3, float t, float *out) {
  for (int k = 0; k < 3; k++) {
    float a = 3 * p1[k] - 3 * p2[k] + p3[k] - p0[k];
    float b = 3 * (p0[k] + p2[k]) - 6 * p1[k];
    float c = 3 * p1[k] - 3 * p0[k];
    out[k] = ((a * t + b) * t + c) * t + p0[k];
  }
}

}  // namespace

// Room for one knot: 3 floats, as Grow's formula gives for a bufferSize of 1.
Spline::Spline() : points(3, 0.0f), flags(1, 0), lengths(1, 0.0f) {}

Spline::~Spline() = default;

// An empty curve has size -2 by the 3n - 2 rule, so no index passes.
int Spline::IsControl(int i) const { return i >= 0 && i < size && i % 3 == 0; }

int Spline::IsSelected(int i) const { return IsControl(i) && (flags[i / 3] & SELECTED) ? 1 : 0; }

int Spline::IsJoined(int i) const { return IsControl(i) && (flags[i / 3] & JOINED) ? 1 : 0; }

// Maps the closing copy to knot 0, so that edits and flags address the real knot.
int Spline::Unclosed(int i) const { return loop && i == size - 1 ? 0 : i; }

float Spline::GetCoord(int i, int axis) const {
  if (i < 0 || i >= size || axis < 0 || axis > 2) return 0.0f;
  return P(i)[axis];
}

// Four knots need 10 points, or 30 floats. Pointers obtained from P before this call may dangle
// after it.
void Spline::Grow() {
  bufferSize *= 2;
  points.resize(3 * (3 * bufferSize - 2), 0.0f);
  flags.resize(bufferSize, 0);
  lengths.resize(bufferSize, 0.0f);
}

// ---- lazy state

void Spline::MakePointsClean() const {
  if (!pointsChanged) return;
  ComputeLength();
  pointsChanged = 0;
}

void Spline::MakeSelectionClean() const {
  if (!selectionChanged) return;
  // current becomes NONE, the point index of the one selected knot, or SEVERAL. The focus is
  // dropped as well, since inserting or removing knots shifts the indices it refers to.
  current = focus = NONE;
  for (int k = 0; k < numControl; k++)
    if (flags[k] & SELECTED) current = current == NONE ? 3 * k : SEVERAL;
  selectionChanged = 0;
}

int Spline::GetCurrent() const {
  MakeSelectionClean();
  return current;
}

int Spline::GetFocus() const {
  MakeSelectionClean();
  return focus;
}

int Spline::GetFirstSelected() const {
  MakeSelectionClean();
  // Unless several knots are selected, current is the answer already, NONE included.
  if (current != SEVERAL) return current;
  for (int k = 0; k < numControl; k++)
    if (flags[k] & SELECTED) return 3 * k;
  return NONE;
}

int Spline::GetLastSelected() const {
  MakeSelectionClean();
  if (current != SEVERAL) return current;
  for (int k = numControl - 1; k >= 0; k--)
    if (flags[k] & SELECTED) return 3 * k;
  return NONE;
}

int Spline::GetNextSelected(int i) const {
  MakeSelectionClean();
  // With one knot selected or none there is no next one, even for a negative i.
  if (current != SEVERAL) return NONE;
  for (int k = i < 0 ? 0 : i / 3 + 1; k < numControl; k++)
    if (flags[k] & SELECTED) return 3 * k;
  return NONE;
}

// ---- adding and deleting

int Spline::AddQuick(int i, const float *pos) { return Add(i, pos); }

int Spline::Add(int i, const float *pos) { return InsertKnot(i, pos); }

int Spline::InsertKnot(int i, const float *pos) {
  if (!pos || (!IsControl(i) && i != size + 2)) return 0;
  // On a closed curve an append lands before the closing copy, which has to stay last.
  if (loop && i == size + 2) i = size - 1;
  // Has to come before pointers into points are taken.
  if (numControl == bufferSize) Grow();
  int oldSize = size;
  numControl += 1;
  size = 3 * numControl - 2;
  // Everything from the incoming handle of the knot at i moves up one knot.
  int from = i - 1 < 0 ? 0 : i - 1;
  // Runs from the top down so no point is overwritten before it is moved. Inserting at 3 into two
  // knots moves points 3 and 2 to 6 and 5, then 2, 3 and 4 take the new position.
  for (int p = oldSize - 1; p >= from; p--) set3(P(p + 3), P(p)[0], P(p)[1], P(p)[2]);
  // The new knot starts with its handles on itself.
  for (int p = i - 1; p <= i + 1; p++)
    if (p >= 0 && p < size) set3(P(p), pos[0], pos[1], pos[2]);
  if (i == 0 && numControl >= 2) {
    // The old first knot had no incoming handle.
    float *knot = P(3), *out = P(4), *in = P(2);
    // With three knots or more the old first knot has an outgoing handle to mirror; when it was
    // alone it has none, and the new handle sits on the knot.
    if (numControl >= 3)
      set3(in, 2 * knot[0] - out[0], 2 * knot[1] - out[1], 2 * knot[2] - out[2]);
    else
      set3(in, knot[0], knot[1], knot[2]);
    if (loop) {
      // A new first knot on a closed curve moves the closing copy and its incoming handle along.
      set3(P(size - 1), pos[0], pos[1], pos[2]);
      set3(P(size - 2), pos[0], pos[1], pos[2]);
    }
  }
  if (i == size - 1 && numControl >= 2) {
    // The old last knot had no outgoing handle.
    float *knot = P(i - 3), *out = P(i - 2);
    if (numControl >= 3) {
      const float *in = P(i - 4);
      set3(out, 2 * knot[0] - in[0], 2 * knot[1] - in[1], 2 * knot[2] - in[2]);
    } else {
      set3(out, knot[0], knot[1], knot[2]);
    }
  }
  int k = i / 3;
  // Flags travel with their knots, so the others stay selected and joined as they were.
  for (int j = numControl - 1; j > k; j--) flags[j] = flags[j - 1];
  flags[k] = JOINED;
  if (loop && i == 0) flags[numControl - 1] |= JOINED;
  pointsChanged = selectionChanged = 1;
  return 1;
}

// Copies the closing knot of a closed curve from knot 0.
static void closeFrom(float *points, uint16_t *flags, int size, int numControl) {
  float *first = points, *out = points + 3, *closing = points + 3 * (size - 1), *in = points + 3 * (size - 2);
  set3(closing, first[0], first[1], first[2]);
  // A joined knot 0 puts the closing handle opposite its outgoing one; otherwise that handle rests
  // on the knot.
  if (flags[0] & Spline::JOINED) {
    flags[numControl - 1] |= Spline::JOINED;
    set3(in, 2 * first[0] - out[0], 2 * first[1] - out[1], 2 * first[2] - out[2]);
  } else {
    flags[numControl - 1] &= ~Spline::JOINED;
    set3(in, first[0], first[1], first[2]);
  }
}

int Spline::Delete(int i) { return RemoveKnot(i); }

int Spline::RemoveKnot(int i) {
  if (!IsControl(i)) return 0;
  i = Unclosed(i);
  MakeSelectionClean();
  // A single selected knot loses its selection whichever knot is removed; when several are
  // selected, their flags move with them.
  if (current >= 0) {
    flags[current / 3] &= ~SELECTED;
    current = NONE;
  }
  int k = i / 3, oldSize = size;
  numControl -= 1;
  size = 3 * numControl - 2;
  // The three points that go: the knot and its handles, or, at an end, the
  // knot, its one handle and the neighbour's handle that faced it.
  int first = i == 0 ? 0 : i == oldSize - 1 ? oldSize - 3 : i - 1;
  // Three points close the gap: of 7 points, knot 0 takes away 0 to 2, knot 3 takes 2 to 4 and
  // knot 6 takes 4 to 6.
  if (numControl > 0)
    for (int p = first; p + 3 < oldSize; p++) set3(P(p), P(p + 3)[0], P(p + 3)[1], P(p + 3)[2]);
  for (int j = k; j < numControl; j++) flags[j] = flags[j + 1];
  flags[numControl < bufferSize ? numControl : bufferSize - 1] = 0;
  // Knot 1 has become the first, so the closing copy has to follow it.
  if (loop && k == 0 && numControl >= 2) closeFrom(points.data(), flags.data(), size, numControl);
  pointsChanged = selectionChanged = 1;
  return 1;
}

int Spline::DeleteSelected() {
  MakeSelectionClean();
  if (current == NONE) return 0;
  int real = loop ? numControl - 1 : numControl;  // knots without the closing copy
  std::vector<int> kept;
  for (int k = 0; k < real; k++)
    if (!(flags[k] & SELECTED)) kept.push_back(k);
  // A closed curve needs two knots besides its closing copy.
  if (loop && kept.size() < 2) kept.clear();
  bool close = loop && !kept.empty();
  // The curve is rebuilt aside, because the old points are still read for later knots. Deleting
  // knot 1 of four open ones keeps points 0, 1, 5, 6, 7, 8 and 9, which is 3 * 3 - 2.
  std::vector<float> newPoints;
  std::vector<uint16_t> newFlags;
  int last = int(kept.size()) - 1;
  for (int n = 0; n <= last; n++) {
    int knot = 3 * kept[n];
    // A knot keeps the handles it has; one that becomes an end has no
    // handle there, one that stops being an end takes its knot's place.
    if (n > 0) {
      const float *in = knot > 0 ? P(knot - 1) : P(knot);
      newPoints.insert(newPoints.end(), in, in + 3);
    }
    newPoints.insert(newPoints.end(), P(knot), P(knot) + 3);
    if (n < last || close) {
      const float *out = knot + 1 < size ? P(knot + 1) : P(knot);
      newPoints.insert(newPoints.end(), out, out + 3);
    }
    newFlags.push_back(flags[kept[n]]);
  }
  if (close) {
    // If knot 0 stays, the closing copy keeps its own incoming handle and flags. Otherwise this is
    // only a filler, which closeFrom replaces once the points are in place.
    bool firstStays = kept[0] == 0;
    const float *from = firstStays ? P(size - 2) : P(3 * kept[0]);
    // Copied to locals because the insertions can reallocate newPoints.
    float in[3] = {from[0], from[1], from[2]}, knot[3] = {newPoints[0], newPoints[1], newPoints[2]};
    newPoints.insert(newPoints.end(), in, in + 3);
    newPoints.insert(newPoints.end(), knot, knot + 3);
    newFlags.push_back(firstStays ? flags[numControl - 1] : 0);
  }
  if (!close) loop = 0;
  numControl = int(newFlags.size());
  size = 3 * numControl - 2;
  std::copy(newPoints.begin(), newPoints.end(), points.begin());
  for (int k = 0; k < bufferSize; k++) flags[k] = k < numControl ? newFlags[k] : 0;
  if (close && kept[0] != 0) closeFrom(points.data(), flags.data(), size, numControl);
  // No selected knot is left, so the selection is set directly and needs no recount.
  current = focus = NONE;
  selectionChanged = 0;
  pointsChanged = 1;
  return 1;
}

void Spline::SetLooped(int closed) {
  closed = closed ? 1 : 0;
  if (closed == loop) return;
  if (closed) {
    // A copy, because InsertKnot may reallocate the points while it still reads the position.
    float first[3] = {0, 0, 0};
    if (numControl > 0) set3(first, P(0)[0], P(0)[1], P(0)[2]);
    // loop is still 0 here, so the knot goes to the very end and becomes the closing copy.
    InsertKnot(size + 2, first);
    loop = 1;
    if (size > 1) {
      float handle[3] = {P(1)[0], P(1)[1], P(1)[2]};
      // Moving handle 1 to where it already is changes nothing there, but on a joined knot 0 it
      // mirrors the closing copy's incoming handle.
      MovePoint(1, handle);
    }
  } else {
    // Cleared first: with loop set, RemoveKnot would take the last index for knot 0 and delete
    // that one.
    loop = 0;
    RemoveKnot(size - 1);
  }
}

// ---- selection

int Spline::ToggleSelection(int i) {
  MakeSelectionClean();
  // The closing copy cannot be selected, so knot 0 is not counted twice.
  if (!IsControl(i) || (loop && i == size - 1)) return 0;
  uint16_t &flag = flags[i / 3];
  if (current == NONE) {
    flag |= SELECTED;
    current = i;
  } else if (current >= 0) {
    if (i == current) {
      flag &= ~SELECTED;
      current = NONE;
    } else {
      flag |= SELECTED;
      current = SEVERAL;
      // Once several knots are selected, a focus on a handle is given up.
      if (focus >= 0 && focus % 3 != 0) focus = NONE;
    }
  } else {
    flag ^= SELECTED;
    // Only a deselection can end SEVERAL: from three knots to two it stays, from two to one
    // current becomes the remaining knot.
    if (!(flag & SELECTED)) {
      int only = NONE, count = 0;
      for (int k = 0; k < numControl; k++)
        if (flags[k] & SELECTED) only = 3 * k, count++;
      current = count == 1 ? only : count == 0 ? NONE : SEVERAL;
    }
  }
  return 1;
}

int Spline::SetCurrent(int i) {
  MakeSelectionClean();
  // An index that is no knot clears the selection.
  if (!IsControl(i)) i = NONE;
  if (i != NONE) i = Unclosed(i);
  if (i == current) return 0;
  for (int k = 0; k < numControl; k++) flags[k] &= ~SELECTED;
  if (i != NONE) flags[i / 3] |= SELECTED;
  current = i;
  // The focus survives on the new current knot or a handle beside it; when the selection is
  // cleared it survives only on a knot.
  bool keepFocus = i != NONE ? focus >= 0 && std::abs(focus - i) <= 1 : focus >= 0 && focus % 3 == 0;
  if (!keepFocus) focus = NONE;
  return 1;
}

// Takes knots and handles alike, and any index outside the curve means no focus. Returns whether
// the focus changed.
int Spline::SetFocus(int i) {
  MakeSelectionClean();
  i = i >= 0 && i < size ? Unclosed(i) : NONE;
  if (i == focus) return 0;
  focus = i;
  return 1;
}

// ---- joins

int Spline::ToggleJoined(int i) { return FlipJoin(i); }

int Spline::FlipJoin(int i) {
  if (!IsControl(i)) return 0;
  i = Unclosed(i);
  uint16_t &flag = flags[i / 3];
  flag ^= JOINED;
  // Joining keeps the incoming handle and mirrors the outgoing one from it. A knot without a point
  // on both sides only changes its flag.
  if ((flag & JOINED) && i - 1 >= 0 && i + 1 < size) {
    const float *knot = P(i), *in = P(i - 1);
    set3(P(i + 1), 2 * knot[0] - in[0], 2 * knot[1] - in[1], 2 * knot[2] - in[2]);
    pointsChanged = 1;
  }
  selectionChanged = 1;
  return 1;
}

int Spline::SetJoined(int i, int joined) {
  if (!IsControl(i)) return 0;
  i = Unclosed(i);
  // Being in the wanted state already counts as success; 0 is only for an index that is no knot.
  if (((flags[i / 3] & JOINED) != 0) == (joined != 0)) return 1;
  return ToggleJoined(i);
}

// ---- moving

void Spline::Move(int i, const float *pos) { MovePoint(i, pos); }

void Spline::MovePoint(int i, const float *pos) {
  if (!pos || i < 0 || i >= size) return;
  // Copied so that pos may be one of the curve's own points, which the steps below shift.
  float target[3] = {pos[0], pos[1], pos[2]};
  i = Unclosed(i);
  float *point = P(i);
  if (i % 3 == 0) {
    // A knot carries its handles along by the same displacement, which keeps the shape around it.
    float d[3] = {target[0] - point[0], target[1] - point[1], target[2] - point[2]};
    auto shift = [&](int p) {
      if (p >= 0 && p < size)
        for (int k = 0; k < 3; k++) P(p)[k] += d[k];
    };
    shift(i - 1);
    shift(i + 1);
    // The closing copy and its incoming handle follow knot 0.
    if (loop && i == 0) {
      set3(P(size - 1), target[0], target[1], target[2]);
      shift(size - 2);
    }
  } else {
    // Point 5 is the incoming handle of knot 6, with partner 7; point 4 is the outgoing handle of
    // knot 3, with partner 2.
    int knot = i % 3 == 2 ? i + 1 : i - 1;
    int partner = i % 3 == 2 ? i + 2 : i - 2;
    // Across the seam of a closed curve, points size - 2 and 1 are the two handles of knot 0.
    if (loop && i == size - 2) knot = 0, partner = 1;
    if (loop && i == 1) partner = size - 2;
    if ((flags[Unclosed(knot) / 3] & JOINED) && partner >= 0 && partner < size) {
      const float *k = P(knot);
      // The partner is mirrored through the knot: with the knot at 5 and the handle at 7 it goes
      // to 3. At an open end there is no partner and this is skipped.
      set3(P(partner), 2 * k[0] - target[0], 2 * k[1] - target[1], 2 * k[2] - target[2]);
    }
  }
  set3(point, target[0], target[1], target[2]);
  pointsChanged = 1;
}

void Spline::SetCoord(int i, int axis, float value) {
  // An unchanged value returns early, so the lengths stay valid.
  if (i < 0 || i >= size || axis < 0 || axis > 2 || P(i)[axis] == value) return;
  float pos[3] = {P(i)[0], P(i)[1], P(i)[2]};
  pos[axis] = value;
  MovePoint(i, pos);
}

void Spline::Move(const float *pos) {
  MakeSelectionClean();
  if (!pos || focus == NONE) return;
  // One knot is selected and the focus is elsewhere, as on its handle: only the focus point moves.
  if (current >= 0 && focus != current) {
    MovePoint(focus, pos);
    return;
  }
  const float *at = P(focus);
  // Measured before anything moves, as the other selected knots shift by the same amount.
  float d[3] = {pos[0] - at[0], pos[1] - at[1], pos[2] - at[2]};
  int moved = focus;
  if (moved % 3 == 0) {
    MovePoint(moved, pos);
  } else {
    // A focused handle is placed directly here, without mirroring its partner.
    set3(P(moved), pos[0], pos[1], pos[2]);
    pointsChanged = 1;
  }
  if (current != SEVERAL) return;
  for (int k = 0; k < numControl; k++) {
    int knot = 3 * k;
    // The focus knot has moved already, and the closing copy moves with knot 0.
    if (!(flags[k] & SELECTED) || knot == moved || (loop && knot == size - 1)) continue;
    float to[3] = {P(knot)[0] + d[0], P(knot)[1] + d[1], P(knot)[2] + d[2]};
    MovePoint(knot, to);
  }
}

// ---- evaluation

int Spline::Segment(int i, float &t) const {
  // Fewer than two knots make no segment.
  if (numControl < 2) return -1;
  // The last knot starts no segment, so it is the end of the one before: with 7 points, index 6
  // gives segment 3 at t = 1.
  if (i >= size - 1) {
    t = 1.0f;
    return size - 4;
  }
  if (i < 0) return 0;
  // A handle index falls back to the knot its segment starts at, 5 to 3.
  return i - i % 3;
}

void Spline::GetValue(int i, float t, float *out) const {
  if (numControl == 0) return set3(out, 0, 0, 0);
  if (numControl == 1) return set3(out, P(0)[0], P(0)[1], P(0)[2]);
  int s = Segment(i, t);
  bezier(P(s), P(s + 1), P(s + 2), P(s + 3), t, out);
}

void Spline::DoGetTangent(int i, float t, float *out) const {
  // The answer when there is no segment, or when the search at an end finds no point apart from
  // the knot.
  set3(out, 1, 0, 0);
  int s = Segment(i, t);
  if (s < 0) return;
  const float *knot;
  // The derivative vanishes where a handle lies on its knot, so the direction goes to the nearest
  // later point that differs, even in a following segment. The end of a segment searches backwards
  // likewise.
  if (std::fabs(t) < kEndEpsilon) {
    knot = P(s);
    for (int p = s + 1; p < size; p++)
      if (manhattan(P(p), knot) >= kEndEpsilon)
        return set3(out, P(p)[0] - knot[0], P(p)[1] - knot[1], P(p)[2] - knot[2]);
    return;
  }
  if (std::fabs(t - 1.0f) < kEndEpsilon) {
    knot = P(s + 3);
    for (int p = s + 2; p >= 0; p--)
      if (manhattan(P(p), knot) >= kEndEpsilon)
        return set3(out, knot[0] - P(p)[0], knot[1] - P(p)[1], knot[2] - P(p)[2]);
    return;
  }
  const float *p0 = P(s), *p1 = P(s + 1), *p2 = P(s + 2), *p3 = P(s + 3);
  for (int k = 0; k < 3; k++) {
    float a = 3 * p1[k] - 3 * p2[k] + p3[k] - p0[k];
    // A third of the derivative, matching p1 - p0 at t = 0; GetTangent normalises it.
    out[k] = (a * t + 2 * (p0[k] + p2[k]) - 4 * p1[k]) * t + (p1[k] - p0[k]);
  }
}

void Spline::GetTangent(int i, float t, float *out) const {
  DoGetTangent(i, t, out);
  float n = norm(out);
  if (n > 0)
    for (int k = 0; k < 3; k++) out[k] /= n;
}

void Spline::GetNormal(int i, float t, float *out) const {
  set3(out, 0, 0, 0);
  int s = Segment(i, t);
  if (s < 0) return;
  bool atStart = std::fabs(t) < kEndEpsilon, atEnd = std::fabs(t - 1.0f) < kEndEpsilon;
  if (atStart || atEnd) {
    // Second difference of the end knot and the nearest points that differ.
    int step = atStart ? 1 : -1;
    const float *knot = P(atStart ? s : s + 3);
    // The nearest point that differs from the knot; the second difference then needs another one
    // beyond it. If the curve runs out first, the result stays zero.
    int first = -1;
    for (int p = (atStart ? s : s + 3) + step; p >= 0 && p < size; p += step) {
      if (first < 0) {
        if (manhattan(P(p), knot) >= kEndEpsilon) first = p;
      } else if (manhattan(P(p), P(first)) + manhattan(P(first), knot) >= 2 * kEndEpsilon) {
        for (int k = 0; k < 3; k++) out[k] = knot[k] - 2 * P(first)[k] + P(p)[k];
        return;
      }
    }
    return;
  }
  const float *p0 = P(s), *p1 = P(s + 1), *p2 = P(s + 2), *p3 = P(s + 3);
  for (int k = 0; k < 3; k++) {
    float a = 3 * p1[k] - 3 * p2[k] + p3[k] - p0[k];
    // A sixth of the second derivative, not normalised.
    out[k] = a * t + (p0[k] + p2[k] - 2 * p1[k]);
  }
}

int Spline::GetFrenetFrame(int i, float t, float *T, float *N, float *B) const {
  float d[3], n[3], b[3];
  DoGetTangent(i, t, d);
  float length = norm(d);
  // The only failure; T, N and B are then left unwritten.
  if (length == 0) return 0;
  for (int k = 0; k < 3; k++) T[k] = d[k] / length;
  GetNormal(i, t, n);
  // The cross product drops the part of n along T, and B x T below gives an N square to T. On a
  // straight stretch B and N are zero and the call still succeeds.
  cross(T, n, b);
  float bl = norm(b);
  if (bl < 1e-6f)
    set3(b, 0, 0, 0);
  else
    for (int k = 0; k < 3; k++) b[k] /= bl;
  set3(B, b[0], b[1], b[2]);
  cross(B, T, N);
  return 1;
}

float Spline::GetCurvature(int i, float t) const {
  float d[3], n[3], c[3];
  DoGetTangent(i, t, d);
  GetNormal(i, t, n);
  cross(d, n, c);
  float speed = norm(d);
  return speed > 0 ? norm(c) / (speed * speed * speed) : 0.0f;
}

// ---- lengths

void Spline::ComputeLength(int k) const {
  // The length is the sum of 20 chords, so a curved segment measures slightly short.
  int s = 3 * k;
  float prev[3], next[3], sum = 0;
  bezier(P(s), P(s + 1), P(s + 2), P(s + 3), 0.0f, prev);
  for (int c = 1; c <= kChords; c++) {
    bezier(P(s), P(s + 1), P(s + 2), P(s + 3), c * kChordStep, next);
    sum += chord(prev, next);
    set3(prev, next[0], next[1], next[2]);
  }
  lengths[k] = sum;
}

void Spline::ComputeLength() const {
  length = 0;
  for (int k = 0; k + 1 < numControl; k++) {
    ComputeLength(k);
    length += lengths[k];
  }
  // lengths[k] belongs to the segment leaving knot k, and the last knot has none.
  if (numControl > 0) lengths[numControl - 1] = 0;
  pointsChanged = 0;
}

float Spline::GetLength() const {
  MakePointsClean();
  return length;
}

float Spline::GetLength(int k) const {
  MakePointsClean();
  // The segment arriving at knot k is stored under k - 1; knot 0 has none.
  return k >= 1 && k < numControl ? lengths[k - 1] : 0.0f;
}

// Measures from knot k to t within its segment, not from the start of the curve.
float Spline::GetDistance(int k, float t) const {
  if (k < 0 || numControl < 2 || k >= numControl) return 0.0f;
  if (k == numControl - 1) k -= 1, t = 1.0f;
  int s = 3 * k;
  float prev[3], next[3], sum = 0;
  bezier(P(s), P(s + 1), P(s + 2), P(s + 3), 0.0f, prev);
  for (float at = 0.0f; at < t;) {
    // The last chord is cut to end at t: 0.12 is walked as 0.05, 0.10 and 0.12.
    at = std::fmin(at + kChordStep, t);
    bezier(P(s), P(s + 1), P(s + 2), P(s + 3), at, next);
    sum += chord(prev, next);
    set3(prev, next[0], next[1], next[2]);
  }
  return sum;
}

void Spline::GetParameter(float d, int *i, float *t) const {
  *i = 0;
  *t = 0.0f;
  if (d <= 0 || numControl < 2) return;
  // Both length and lengths are read below and must be current.
  MakePointsClean();
  if (d >= length) {
    *i = size - 4;
    *t = 1.0f;
    return;
  }
  // Takes whole segments off d: with lengths 4 and 5, a distance of 6 becomes 2 in segment 1. The
  // bound keeps k on the last segment.
  int k = 0;
  while (k < numControl - 2 && d > lengths[k]) d -= lengths[k++];
  int s = 3 * k;
  auto at = [&](float u, float *out) { bezier(P(s), P(s + 1), P(s + 2), P(s + 3), u, out); };
  float prev[3], next[3], walked = 0;
  at(0.0f, prev);
  *i = s;
  for (int c = 1; c <= kChords; c++) {
    at(c * kChordStep, next);
    float piece = chord(prev, next);
    if (walked + piece > d) {
      // Bisect within the chord that passes d.
      float u = (c - 1) * kChordStep, step = kChordStep * 0.5f;
      // Eight halvings bring t to 0.05 / 256, about 0.0002. A step is kept only while the walked
      // length stays within d.
      for (int n = 0; n < 8; n++, step *= 0.5f) {
        float probe[3];
        at(u + step, probe);
        float upTo = walked + chord(prev, probe);
        if (upTo <= d) {
          u += step;
          walked = upTo;
          set3(prev, probe[0], probe[1], probe[2]);
        }
      }
      *t = u;
      return;
    }
    // If no chord passes d, as when d equals the segment's length, the loop runs out and t is 1.
    walked += piece;
    set3(prev, next[0], next[1], next[2]);
  }
  *t = 1.0f;
}
