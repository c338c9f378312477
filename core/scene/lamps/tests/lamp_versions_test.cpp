// Lamp tables of the older versions: the V2 and V4 text forms and the
// version-3 and version-4 binary records, built here from their layouts,
// read and upgraded to the lamps of today.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byteorder.h"
#include "lamptable.h"
#include "scene_fixtures.h"

namespace {

// One lamp as an old table holds it: an intensity and, for a spot, the
// spreads in degrees instead of a distribution.
struct OldLamp {
  const char *name;
  int kind;  // as stored: 0 None and 2 Spot still occur
  uint16_t flags;
  color filter, colour;
  float intensity;
  float beamSpread, fieldSpread;
  // What it reads back as.
  int kind2;
  int lidKind;
  float intensityOrFlux;  // intensity for points, lines and spots; flux for areas and directionals
};

const OldLamp kLamps[] = {
    {"Bulb", LAMP_POINT, 0x1, {1, 0.5f, 0.25f}, {0.5f, 0.5f, 1}, 40, 0, 0, LAMP_POINT, LID_ISOTROPIC, 40},
    {"Tube", LAMP_LINEAR, 0, {0.9f, 1, 1}, {1, 0.75f, 1}, 12, 0, 0, LAMP_LINEAR, LID_ISOTROPIC, 12},
    {"Panel", LAMP_AREA, 0, {1, 1, 0.8f}, {1, 1, 1}, 300, 0, 0, LAMP_AREA, LID_DIFFUSE, 300},
    {"Sun", LAMP_DIRECTIONAL, 0, {1, 1, 1}, {1, 0.9f, 0.8f}, 2, 0, 0, LAMP_DIRECTIONAL, LID_ISOTROPIC, 2},
    {"Beam", LAMP_SPOT, 0x10, {0.8f, 1, 1}, {1, 1, 0.5f}, 5, 40, 80, LAMP_POINT, LID_SPOT, 5},
    // A built-in that the old table redefines.
    {".AreaDefault", LAMP_AREA, 0, {1, 1, 1}, {1, 1, 1}, 7, 0, 0, LAMP_AREA, LID_DIFFUSE, 7},
};

double halfCos(float spreadDegrees) { return std::cos(spreadDegrees * M_PI / 360.0); }

std::string colourText(const color &c) {
  char text[64];
  std::snprintf(text, sizeof text, "%g %g %g", c.r, c.g, c.b);
  return text;
}

// V2: the intensity, then one colour that becomes the filter. V4: filter,
// colour, then the intensity. Both keep the spreads of a spot in degrees.
// The bit 0x4 is written in every lamp: these versions lose it on reading.
std::string oldTextTable(int version) {
  std::string t = "Helvantrix Source Table (V" + std::to_string(version) +
                  ")\n\nSource Table: Old\nLight Units: SI\n";
  t += "\tSource: Nothing\n\t\tType: None\n";  // no further lines for kind None
  for (const OldLamp &l : kLamps) {
    char line[128];
    t += std::string("\tSource: ") + l.name + "\n\t\tType: " + lampKindName(l.kind) + "\n";
    std::snprintf(line, sizeof line, "\t\tFlags: 0x%X\n", l.flags | LAMP_OLD_0004);
    t += line;
    std::snprintf(line, sizeof line, "\t\tIntensity: %g\n", l.intensity);
    if (version == 2) {
      t += line;
      t += "\t\tColor: " + colourText(l.filter) + "\n";
    } else {
      t += "\t\tFilter: " + colourText(l.filter) + "\n";
      t += "\t\tColor: " + colourText(l.colour) + "\n";
      t += line;
    }
    if (l.kind == LAMP_SPOT) {
      std::snprintf(line, sizeof line, "\t\tBeam Spread: %g\n\t\tField Spread: %g\n", l.beamSpread,
                    l.fieldSpread);
      t += line;
    }
  }
  return t + "\nTable End\n\n";
}

void putColour(unsigned char *p, const color &c) {
  be::putF32(p, c.r);
  be::putF32(p + 4, c.g);
  be::putF32(p + 8, c.b);
}

// A version-3 or version-4 binary table under the 132-byte header: 184-byte
// records with the spreads stored as cosines of their halves.
std::string oldBinaryTable(int version) {
  std::vector<unsigned char> file(132, 0);
  be::putU16(&file[0], static_cast<uint16_t>(version));
  be::putU16(&file[2], static_cast<uint16_t>(std::size(kLamps)));
  std::strcpy(reinterpret_cast<char *>(&file[4]), "Old");
  for (const OldLamp &l : kLamps) {
    unsigned char r[184] = {};
    std::strcpy(reinterpret_cast<char *>(r), l.name);
    be::putU16(r + 128, l.flags);
    be::putU16(r + 132, static_cast<uint16_t>(l.kind));
    be::putI32(r + 136, 3);  // a count at writing, never restored
    putColour(r + 140, l.filter);
    putColour(r + 152, l.colour);
    be::putF32(r + 164, l.intensity);
    be::putF64(r + 168, halfCos(l.fieldSpread));
    be::putF64(r + 176, halfCos(l.beamSpread));
    file.insert(file.end(), r, r + sizeof r);
  }
  return std::string(file.begin(), file.end());
}

void expectUpgraded(lampTable *table, const std::string &form, bool whiteColour, bool flagsAdded) {
  for (const OldLamp &o : kLamps) {
    std::string where = form + " " + o.name;
    lamp *l = lampTableFind(table, o.name);
    ASSERT_NE(l, nullptr) << where;
    EXPECT_EQ(l->kind, o.kind2) << where;
    // Text flags are added to those of a built-in; binary ones replace them.
    uint16_t builtIn = o.name[0] == '.' && flagsAdded ? LAMP_BUILT_IN : 0;
    EXPECT_EQ(l->flags, o.flags | builtIn) << where;
    EXPECT_EQ(l->referenceCount, 0) << where;
    EXPECT_FLOAT_EQ(l->filter.r, o.filter.r) << where;
    EXPECT_FLOAT_EQ(l->filter.g, o.filter.g) << where;
    EXPECT_FLOAT_EQ(l->filter.b, o.filter.b) << where;
    color colour = whiteColour ? color{1, 1, 1} : o.colour;
    EXPECT_FLOAT_EQ(l->color.r, colour.r) << where;
    EXPECT_FLOAT_EQ(l->color.g, colour.g) << where;
    EXPECT_FLOAT_EQ(l->color.b, colour.b) << where;
    ASSERT_EQ(lidGetKind(&l->distribution), o.lidKind) << where;
    if (o.kind2 == LAMP_AREA || o.kind2 == LAMP_DIRECTIONAL)
      EXPECT_NEAR(lidGetFlux(&l->distribution), o.intensityOrFlux, 1e-4) << where;
    else
      EXPECT_FLOAT_EQ(lidGetIntensity(&l->distribution), o.intensityOrFlux) << where;
    if (o.lidKind == LID_SPOT) {
      EXPECT_NEAR(lidSpotGetCosBeam(&l->distribution), halfCos(o.beamSpread), 1e-6) << where;
      EXPECT_NEAR(lidSpotGetCosField(&l->distribution), halfCos(o.fieldSpread), 1e-6) << where;
    }
  }
}

TEST_F(ModelTest, OldTextLampTablesUpgrade) {
  struct Case {
    int version;
    bool whiteColour;  // V2 has one colour, read as the filter
  };
  for (const Case c : {Case{2, true}, Case{4, false}}) {
    std::string form = "text V" + std::to_string(c.version);
    parseErrorReset();
    FILE *f = streamOf(oldTextTable(c.version));
    lampTable table;
    ASSERT_EQ(lampReadTableAscii(f, &table, nullptr), 1) << form << ": " << parseErrorText();
    std::fclose(f);
    EXPECT_EQ(lampGetReadVersion(), c.version) << form;
    EXPECT_STREQ(table.name, "Old") << form;
    // The three built-ins, "Nothing" and the five new lamps.
    EXPECT_EQ(lampTableCount(&table), 9) << form;
    expectUpgraded(&table, form, c.whiteColour, true);
    lamp *nothing = lampTableFind(&table, "Nothing");
    ASSERT_NE(nothing, nullptr) << form;
    EXPECT_EQ(nothing->kind, LAMP_POINT) << form;
    EXPECT_EQ(nothing->flags, 0) << form;
    EXPECT_FLOAT_EQ(lidGetFlux(&nothing->distribution), 1.0f) << form;
    lampTableFree(&table);
  }
}

TEST_F(ModelTest, OldBinaryLampTablesUpgrade) {
  for (int version : {3, 4}) {
    std::string form = "binary V" + std::to_string(version);
    FILE *f = streamOf(oldBinaryTable(version));
    lampTable table;
    ASSERT_EQ(lampReadTableBinary(f, &table, 7), 1) << form;
    EXPECT_EQ(std::fgetc(f), EOF) << form << ": every record is read in its own size";
    std::fclose(f);
    EXPECT_EQ(lampGetReadVersion(), version) << form;
    EXPECT_STREQ(table.name, "Old") << form;
    EXPECT_EQ(lampTableCount(&table), 8) << form;
    expectUpgraded(&table, form, false, false);
    lampTableFree(&table);
  }
}

TEST_F(ModelTest, BrokenBinaryLampTablesFreeWhatWasRead) {
  struct Case {
    const char *name;
    std::string bytes;
  };
  std::string whole = oldBinaryTable(4);
  std::string unknown = whole;
  unknown[1] = 6;  // a version after the newest
  const Case cases[] = {
      {"record cut short", whole.substr(0, whole.size() - 10)},
      {"unknown version", unknown},
  };
  for (const Case &c : cases) {
    FILE *f = streamOf(c.bytes);
    lampTable table{};
    EXPECT_EQ(lampReadTableBinary(f, &table, 7), 0) << c.name;
    std::fclose(f);
    EXPECT_EQ(table.name, nullptr) << c.name;
    EXPECT_EQ(lampTableCount(&table), 0) << c.name;
  }
}

}  // namespace
