/*
 * Prints nodes as text and manages the reference counts that own the tree. write frames what each
 * subclass prints in writeFields, and a group's writeFields calls write on its children, so one
 * call on the root prints the whole tree in order. A group holds one reference per entry in its
 * list, and releasing the last reference to a group releases its children in turn.
 */
#include "vrmlnode.h"

void QvVrmlNode::write(QvVrmlOutput &out) const {
  bool comment = !out.compact() && !name_.empty();
  out.text(typeName());
  out.text(" ");
  out.openBrace();
  if (comment) {
    out.text("\t# ");
    out.text(name_.c_str());
  }
  out.endLine();
  writeFields(out);
  out.closeBrace();
  if (comment) {
    out.text("\t# end ");
    out.text(name_.c_str());
  }
  out.endLine();
}

void QvVrmlNode::unref() {
  // A count of 0 also deletes, so a node that was never referenced can be dropped with one unref.
  if (refCount_ < 2) {
    delete this;
    return;
  }
  --refCount_;
}

QvVrmlGroup::~QvVrmlGroup() {
  for (QvVrmlNode *child : children_) child->unref();
}

void QvVrmlGroup::append(QvVrmlNode *child) { insert(childCount(), child); }

void QvVrmlGroup::insert(int index, QvVrmlNode *child) {
  if (!child) return;
  // An index out of range is clamped, not refused: below 0 goes to the front, past the end
  // appends.
  if (index < 0) index = 0;
  if (index > childCount()) index = childCount();
  child->ref();
  children_.insert(children_.begin() + index, child);
}

int QvVrmlGroup::indexOf(const QvVrmlNode *child) const {
  for (int i = 0; i < childCount(); ++i)
    if (children_[i] == child) return i;
  return -1;
}

void QvVrmlGroup::removeAt(int index) {
  if (index < 0 || index >= childCount()) return;
  QvVrmlNode *child = children_[index];
  // The entry leaves the list before the reference is dropped, as unref may delete the node.
  children_.erase(children_.begin() + index);
  child->unref();
}

// An absent child gives index -1, which removeAt ignores; of duplicates only the first goes.
void QvVrmlGroup::remove(QvVrmlNode *child) { removeAt(indexOf(child)); }

void QvVrmlGroup::replace(int index, QvVrmlNode *child) {
  if (index < 0 || index >= childCount() || !child) return;
  // The new child is referenced before the old one is released, so replacing a node with itself
  // does not delete it.
  child->ref();
  QvVrmlNode *old = children_[index];
  children_[index] = child;
  old->unref();
}

QvVrmlNode *QvVrmlGroup::child(int index) const {
  return index >= 0 && index < childCount() ? children_[index] : nullptr;
}

void QvVrmlGroup::writeChildren(QvVrmlOutput &out) const {
  for (const QvVrmlNode *child : children_) child->write(out);
}
