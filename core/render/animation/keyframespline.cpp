// KeyframeSpline: the eye path with one key a knot, keeping its look-at
// curve in step wherever a knot's key does not fix the target.
#include <cstddef>

#include "keyframe.h"

// Keeps three things in step: the points of the Spline base, one key a knot (knot index / 3), and
// a look-at curve with the same knots. An edit is made on the path through the base and repeated
// on the look-at curve, unless the knot's key is FixedPoint, which holds the look-at curve at its
// target. On a closed path the closing knot's slot carries a copy of key 0. FitKeys has to run
// before a key slot is used, since a point-only Add can grow the path without the keys.
KeyframeSpline::KeyframeSpline() : keyframes(1) {}

// Default keys are Along, so the look-at curve starts as a plain copy of the path.
KeyframeSpline::KeyframeSpline(const Spline &path)
    : Spline(path), keyframes(path.bufferSize), lookat(path) {}

KeyframeSpline &KeyframeSpline::operator=(const Spline &path) {
  Spline copy(path);  // path may be this object's own base
  Spline::operator=(copy);
  lookat = copy;
  // Comes after the base assignment because it reads this object's bufferSize.
  keyframes.assign(bufferSize, Keyframe());
  return *this;
}

KeyframeSpline::~KeyframeSpline() = default;

// The keys follow the path's capacity; the point-only Add grows the path alone.
void KeyframeSpline::FitKeys() {
  if (keyframes.size() < static_cast<std::size_t>(bufferSize)) keyframes.resize(bufferSize);
}

// Whether the look-at curve follows an edit of point i: a handle belongs to
// the knot before it or to its own knot.
bool KeyframeSpline::FollowsPath(int i) const {
  // Points 3, 4 and 5 all ask key 1, so handle 5, the incoming one of knot 6, goes by the key of
  // knot 3.
  int k = Unclosed(i) / 3;
  if (i < 0 || k >= static_cast<int>(keyframes.size())) return true;
  return keyframes[k].GetLookatMode() != Keyframe::FixedPoint;
}

// The pointer goes into the key vector; adding or deleting knots can move or replace what it
// points at.
Keyframe *KeyframeSpline::GetKeyframe(int i) {
  if (!IsControl(i)) return nullptr;
  FitKeys();
  return &keyframes[Unclosed(i) / 3];
}

void KeyframeSpline::SetLooped(int loop) {
  int wasClosed = IsLoop();
  Spline::SetLooped(loop);
  lookat.SetLooped(loop);
  FitKeys();
  // Closing has just appended a knot, whose slot must match key 0.
  if (!wasClosed && IsLoop()) keyframes[numControl - 1] = keyframes[0];
}

int KeyframeSpline::SetJoined(int i, int joined) {
  if (!IsControl(i)) return 0;
  i = Unclosed(i);
  joined = joined ? 1 : 0;
  int changed = 0;
  if (IsJoined(i) != joined) changed = FlipJoin(i);
  // The look-at curve's join is compared on its own, because a FixedPoint key may have left it
  // different from the path's.
  if (FollowsPath(i) && lookat.IsJoined(i) != joined) changed |= lookat.SetJoined(i, joined);
  return changed;
}

int KeyframeSpline::ToggleJoined(int i) {
  if (!FlipJoin(i)) return 0;
  i = Unclosed(i);
  // Takes over the path's new state instead of flipping, so two joins that differed agree
  // afterwards.
  if (FollowsPath(i)) lookat.SetJoined(i, IsJoined(i));
  return 1;
}

void KeyframeSpline::SetCoord(int i, int axis, float value) {
  Spline::SetCoord(i, axis, value);
  if (FollowsPath(i)) lookat.SetCoord(i, axis, value);
}

void KeyframeSpline::Move(int i, const float *pos) {
  MovePoint(i, pos);
  // The position is absolute: a look-at point that was elsewhere lands on the path's point.
  if (FollowsPath(i)) lookat.Move(i, pos);
}

void KeyframeSpline::Move(const float *pos) {
  MakeSelectionClean();
  if (!pos || focus == NONE) return;
  FitKeys();
  auto fixed = [&](int k) { return keyframes[k].GetLookatMode() == Keyframe::FixedPoint; };
  if (current >= 0 && focus != current) {
    // A handle of the one selected knot.
    if (!fixed(current / 3)) lookat.Move(focus, pos);
  } else {
    // The look-at knots move by the focus point's displacement, not to its position, so each keeps
    // its offset from the path.
    const float *at = P(focus);
    float d[3] = {pos[0] - at[0], pos[1] - at[1], pos[2] - at[2]};
    for (int k = 0; k < numControl && k < lookat.numControl; k++) {
      if (!(flags[k] & SELECTED) || fixed(k)) continue;
      const float *knot = lookat.P(3 * k);
      float to[3] = {knot[0] + d[0], knot[1] + d[1], knot[2] + d[2]};
      lookat.Move(3 * k, to);
    }
  }
  // The path goes last, as the displacement above is measured from the focus point's old place.
  Spline::Move(pos);
}

int KeyframeSpline::AddQuick(int i, const float *pos, const Keyframe *key) { return Add(i, pos, key); }

int KeyframeSpline::Add(int i, const float *pos, const Keyframe *key) {
  // Either an existing knot or the append index: two knots have size 4, so 6 appends and becomes
  // knot 2.
  if (!pos || (!IsControl(i) && i != size + 2)) return 0;
  // Copied first, since key may point into the vector that is resized below.
  Keyframe added = key ? *key : Keyframe();
  // An append to a closed path goes before its closing knot.
  int knot = loop && i == size + 2 ? (size - 1) / 3 : i / 3;
  const float *lookatPos = added.GetLookatMode() == Keyframe::FixedPoint ? added.GetTarget() : pos;
  // The look-at curve goes first: if it refuses the knot, the path is still unchanged.
  if (!lookat.Add(i, lookatPos) || !InsertKnot(i, pos)) return 0;
  FitKeys();
  keyframes.insert(keyframes.begin() + knot, added);
  // The insertion made one slot too many; the one cut off is past the last knot.
  keyframes.resize(bufferSize);
  if (loop && knot == 0) keyframes[numControl - 1] = added;
  return 1;
}

int KeyframeSpline::Delete(int i) {
  if (!IsControl(i)) return 0;
  // Deleting the closing knot means deleting knot 0.
  i = Unclosed(i);
  if (!RemoveKnot(i) || !lookat.Delete(i)) return 0;
  FitKeys();
  keyframes.erase(keyframes.begin() + i / 3);
  keyframes.resize(bufferSize);
  if (loop && i == 0 && numControl >= 2) keyframes[numControl - 1] = keyframes[0];
  return 1;
}

int KeyframeSpline::DeleteSelected() {
  MakeSelectionClean();
  if (current == NONE) return 0;
  FitKeys();
  int real = loop ? numControl - 1 : numControl;
  // The surviving keys are gathered before the base call, which renumbers the knots and clears the
  // flags.
  std::vector<Keyframe> kept;
  for (int k = 0; k < real; k++)
    if (!(flags[k] & SELECTED)) kept.push_back(keyframes[k]);
  // Follows the rule of Spline::DeleteSelected. With knots 0, 1, 2 and a closing copy, deleting
  // knot 0 keeps keys 1 and 2 and appends key 1 again, while deleting two knots empties the path.
  if (loop && kept.size() < 2) kept.clear();
  if (loop && !kept.empty()) kept.push_back(kept[0]);
  for (int k = 0; k < numControl && k < lookat.numControl; k++)
    lookat.flags[k] = static_cast<uint16_t>((lookat.flags[k] & ~SELECTED) | (flags[k] & SELECTED));
  // The flags were written directly, so the look-at curve has to recount its selection before it
  // deletes.
  lookat.selectionChanged = 1;
  int path = Spline::DeleteSelected();
  int target = lookat.DeleteSelected();
  kept.resize(bufferSize);
  keyframes = std::move(kept);
  return path && target;
}

void KeyframeSpline::BringLookat(int i, const Keyframe &key, int mask) {
  if (key.GetLookatMode() != Keyframe::FixedPoint) {
    // The join is set before the moves, so that moving a handle mirrors its partner or leaves it,
    // as the new state asks.
    if (mask & 0x2) lookat.SetJoined(i, IsJoined(i));
    lookat.Move(i, P(i));
    if (mask & 0x4) {
      if (i >= 1) lookat.Move(i - 1, P(i - 1));
      // A joined knot has mirrored that handle already.
      if (!lookat.IsJoined(i) && i + 1 < size) lookat.Move(i + 1, P(i + 1));
    }
  } else {
    if (mask & 0x2) lookat.SetJoined(i, 1);
    lookat.Move(i, key.GetTarget());
    // With the join on, the mirrored incoming handle lands on the target too, as 2 * target -
    // target is the target.
    if ((mask & 0x4) && i + 1 < size) lookat.Move(i + 1, key.GetTarget());
  }
}

int KeyframeSpline::SetKeyframe(int i, const Keyframe *key, int mask) {
  if (!key || !IsControl(i)) return 0;
  FitKeys();
  Keyframe copy = *key;
  auto set = [&](int at) {
    keyframes[at / 3] = copy;
    if (mask & 0x1) BringLookat(at, copy, mask);
  };
  // Both ends get the key so their slots stay equal; the second call also reaches the incoming
  // handle at size - 2, which index 0 has no i - 1 for.
  if (loop && (i == 0 || i == size - 1)) {
    set(0);
    set(size - 1);
  } else {
    set(i);
  }
  return 1;
}
