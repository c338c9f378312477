// The base of the VRML 1.0 nodes the writer builds: a reference count, an
// optional name printed as a comment, and the node's text; and the group
// that holds an ordered list of children.
#pragma once

#include <string>
#include <vector>

#include "vrmloutput.h"

class QvVrmlNode {
 public:
  QvVrmlNode() = default;
  virtual ~QvVrmlNode() = default;
  QvVrmlNode(const QvVrmlNode &) = delete;
  QvVrmlNode &operator=(const QvVrmlNode &) = delete;

  // The VRML node type.
  virtual const char *typeName() const { return "Node"; }
  // The fields and, for groups, the children.
  virtual void writeFields(QvVrmlOutput &out) const = 0;

  // The whole node: type, braces, the name as a comment, the fields.
  void write(QvVrmlOutput &out) const;

  void ref() { ++refCount_; }
  // Drops a reference; the node is deleted when it held the last one.
  void unref();
  // Drops a reference without deleting (a node still being built).
  void unrefNoDelete() { --refCount_; }
  int refCount() const { return refCount_; }

  void setName(const char *name) { name_ = name ? name : ""; }
  const std::string &name() const { return name_; }

 private:
  int refCount_ = 0;
  std::string name_;
};

class QvVrmlGroup : public QvVrmlNode {
 public:
  ~QvVrmlGroup() override;
  const char *typeName() const override { return "Group"; }
  void writeFields(QvVrmlOutput &out) const override { writeChildren(out); }

  // Each takes a reference to the node added and releases the one removed.
  void append(QvVrmlNode *child);
  void insert(int index, QvVrmlNode *child);
  int indexOf(const QvVrmlNode *child) const;  // -1 when absent
  void removeAt(int index);
  void remove(QvVrmlNode *child);
  void replace(int index, QvVrmlNode *child);
  QvVrmlNode *child(int index) const;
  int childCount() const { return static_cast<int>(children_.size()); }

 protected:
  void writeChildren(QvVrmlOutput &out) const;

 private:
  std::vector<QvVrmlNode *> children_;
};
