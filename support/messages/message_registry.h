// Locale-entry registry: texts per module, identifier and locale, read from
// lines of the form LOCALE_ENTRY("module", "id", "locale", "text");
#pragma once

#include <iosfwd>
#include <map>
#include <string>

#include "qvapi.h"

class QvFeedbackHandler;

class QV_API QvMessageRegistry {
 public:
  // Stores text under module+id+locale (lower-cased); an empty locale means
  // $LANG, or "C" when LANG is unset. A second entry replaces the first.
  static void Register(const std::string &module, const std::string &id,
                       const std::string &text, const std::string &locale);
  // The text, or "<unknown message lookup>"; the locale is used as given.
  static std::string Lookup(const std::string &module, const std::string &id,
                            const std::string &locale);
  // Reads entries until the end of the stream; a piece without LOCALE_ENTRY
  // ends the reading and is reported to the handler (zrhalo 2, category 6).
  static void RegisterStream(std::istream &in, QvFeedbackHandler &handler);

 private:
  QvMessageRegistry() = delete;
  ~QvMessageRegistry() = delete;
  static std::string ConstructKey(const std::string &a, const std::string &b,
                                  const std::string &c);
};

// Base of objects kept in the two process-wide name maps; a destroyed object
// leaves both maps.
class QV_API QvMRegistered {
 public:
  QvMRegistered() = default;
  QvMRegistered(const QvMRegistered &) {}
  QvMRegistered &operator=(const QvMRegistered &) { return *this; }
  virtual ~QvMRegistered();

  virtual std::string Name() const = 0;
  virtual std::string Kind() const = 0;
  virtual void Print(std::ostream &out) const = 0;

  using Map = std::multimap<std::string, QvMRegistered *>;
  static Map &ByName();
  static Map &ByKind();
};
