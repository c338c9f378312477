// The editable 3-D curve of the camera animations: cubic Bezier segments
// through knots, each knot with an incoming and an outgoing handle. Point 3k
// is knot k, points 3k - 1 and 3k + 1 its handles; n knots give 3n - 2
// points. Operations that take a knot index take the point index 3k.
//
// A closed curve keeps knot 0 twice: the last knot (point size - 1) copies
// it and its incoming handle (point size - 2) mirrors knot 0's outgoing one.
// The lengths and the current and focus indices are recomputed lazily, so
// even the const queries update state: single-threaded use only.
#pragma once

#include <cstdint>
#include <vector>

#include "qvapi.h"

class QV_API Spline {
 public:
  // Knot flag bits.
  enum { JOINED = 0x1, SELECTED = 0x2 };
  // `current` and `focus` when no knot is selected or no point is edited;
  // `current` when several knots are selected.
  enum { NONE = -4, SEVERAL = -2 };

  // An empty open curve with room for one knot.
  Spline();
  Spline(const Spline &other) = default;
  Spline &operator=(const Spline &other) = default;
  virtual ~Spline();

  // Closing appends a copy of knot 0 (the origin when empty); opening drops
  // the closing knot. Nothing when the state does not change.
  virtual void SetLooped(int loop);
  // Sets knot i's join through ToggleJoined; 1 also when already so, 0 for
  // an index that is not a knot.
  virtual int SetJoined(int i, int joined);
  // Move(i, ...) for one coordinate; nothing for a bad index or axis or an
  // unchanged value.
  virtual void SetCoord(int i, int axis, float value);
  // Moves point i: a knot takes its handles along, a handle of a joined knot
  // mirrors its partner. Nothing for i outside 0..size-1.
  virtual void Move(int i, const float *pos);
  // Moves the focus point (and the other selected knots by the same offset).
  virtual void Move(const float *pos);
  // Flips knot i's join; a knot joined now gets its outgoing handle mirrored
  // from the incoming one. 1, 0 for an index that is not a knot.
  virtual int ToggleJoined(int i);
  // Add(i, pos).
  virtual int AddQuick(int i, const float *pos);
  // Inserts a knot with its handles at pos before knot index i, or appends at
  // i = size + 2 (before the closing knot of a closed curve). 1, 0 for any
  // other index.
  virtual int Add(int i, const float *pos);
  // Removes knot i with its handles (the closing knot means knot 0). 1, 0
  // for an index that is not a knot.
  virtual int Delete(int i);
  // Removes every selected knot. 1, 0 when none is selected.
  virtual int DeleteSelected();

  int IsLoop() const { return loop; }
  int GetSize() const { return size; }
  int GetNumControl() const { return numControl; }
  // 1 when i is a knot index below size.
  int IsControl(int i) const;
  // The knot's flag bits; 0 for an index that is not a knot.
  int IsSelected(int i) const;
  int IsJoined(int i) const;
  // Point index of the only selected knot, NONE or SEVERAL.
  int GetCurrent() const;
  // Point index of the point being edited, or NONE.
  int GetFocus() const;
  // NONE when nothing is selected, else the first, last or next selected knot
  // (GetNextSelected only when several are selected).
  int GetFirstSelected() const;
  int GetLastSelected() const;
  int GetNextSelected(int i) const;
  // Pointer to point i, unchecked; invalid once the curve grows.
  float *GetControlPoint(int i) { return &points[3 * i]; }
  // 0 for i outside 0..size-1 or axis outside 0..2.
  float GetCoord(int i, int axis) const;

  // Total length.
  float GetLength() const;
  // Length of the segment ending at knot number k (1..n-1), else 0.
  float GetLength(int k) const;
  // Arc length from knot number k to parameter t of its segment (the last
  // knot means the whole previous segment).
  float GetDistance(int k, float t) const;
  // The segment (knot index) and parameter at arc length d from the start.
  void GetParameter(float d, int *i, float *t) const;

  // Evaluation of segment i (a knot index; the last knot is the end of the
  // previous segment), t from 0 to 1.
  void GetValue(int i, float t, float *out) const;
  // Unit tangent; (1, 0, 0) where the curve does not move.
  void GetTangent(int i, float t, float *out) const;
  // Unit tangent, binormal and normal; 0 (and nothing written) where the
  // tangent is zero, else 1.
  int GetFrenetFrame(int i, float t, float *T, float *N, float *B) const;
  // 1.5 x the geometric curvature (the scaling of the derivatives used).
  float GetCurvature(int i, float t) const;

  // Selection of knots; the closing knot of a closed curve is refused.
  // 1 when something was done, 0 when refused or unchanged.
  int ToggleSelection(int i);
  int SetCurrent(int i);
  int SetFocus(int i);
  // Recomputes every segment length and the total.
  void ComputeLength() const;

 protected:
  int GetBufferSize() const { return bufferSize; }
  void MakePointsClean() const;
  void MakeSelectionClean() const;

 private:
  friend class KeyframeSpline;  // keeps its look-at curve's selection in step

  void ComputeLength(int k) const;
  void Copy(const Spline &other) { *this = other; }
  void DoGetTangent(int i, float t, float *out) const;
  void GetNormal(int i, float t, float *out) const;
  int PointsChanged() const { return pointsChanged; }
  int SelectionChanged() const { return selectionChanged; }
  void SetPointsChanged(int changed) { pointsChanged = changed; }
  void SetSelectionChanged(int changed) { selectionChanged = changed; }

  // Non-virtual forms that derived classes' overrides may call on the path alone.
  int InsertKnot(int i, const float *pos);
  int RemoveKnot(int i);
  void MovePoint(int i, const float *pos);
  int FlipJoin(int i);
  // The closing knot index of a closed curve as 0; other indices unchanged.
  int Unclosed(int i) const;
  // The segment start and parameter for evaluating (i, t); -1 when the curve
  // has fewer than two knots.
  int Segment(int i, float &t) const;
  const float *P(int i) const { return &points[3 * i]; }
  float *P(int i) { return &points[3 * i]; }
  void Grow();

  int loop = 0;
  int bufferSize = 1;        // knots the arrays hold; doubles when full
  int numControl = 0;        // knots
  int size = -2;             // points, 3 numControl - 2
  std::vector<float> points; // 3 floats a point, room for 3 bufferSize - 2 points
  mutable std::vector<uint16_t> flags;  // JOINED and SELECTED, one word a knot
  mutable std::vector<float> lengths;   // of the segment starting at each knot
  mutable float length = 0;
  mutable int current = NONE;
  mutable int focus = NONE;
  mutable int selectionChanged = 0;  // current and focus are stale
  mutable int pointsChanged = 0;     // the lengths are stale
};
