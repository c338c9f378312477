// The keyword codes of the drawing-exchange reader: every line is looked up
// in one table holding the group codes the reader uses and the words naming
// sections, tables and entities. Readers compare codes as 16-bit values.
#pragma once

#include <cstdint>

enum ktbKeyword : int16_t {
  KTB_NO_LINE = -2,  // end of file
  KTB_EMPTY = -1,    // an empty line
  KTB_OTHER = 0,     // a line not in the table
  KTB_ARC = 1, KTB_ATTDEF = 2, KTB_ATTRIB = 3, KTB_BLOCK = 4, KTB_BLOCKS = 5, KTB_CIRCLE = 6,
  KTB_G8 = 7, KTB_G11 = 8, KTB_ENDBLK = 9, KTB_ENDSEC = 10, KTB_SEQEND = 11, KTB_ENDTAB = 12,
  KTB_ENTITIES = 13, KTB_EOF = 14, KTB_G50 = 15, KTB_G51 = 16, KTB_G40 = 17, KTB_G41 = 18,
  KTB_G42 = 19, KTB_G43 = 20, KTB_G44 = 21, KTB_G45 = 22, KTB_G49 = 23, KTB_G4 = 24,
  KTB_HEADER = 25, KTB_INSERT = 26, KTB_LAYER = 27, KTB_LINE = 28, KTB_LTYPE = 29, KTB_G9 = 30,
  KTB_G1 = 31, KTB_POINT = 32, KTB_POLYLINE = 33, KTB_SECTION = 34, KTB_G7 = 35, KTB_G70 = 36,
  KTB_G71 = 37, KTB_G72 = 38, KTB_G73 = 39, KTB_SHAPE = 40, KTB_G6 = 41, KTB_G62 = 42,
  KTB_G66 = 43, KTB_SOLID = 44, KTB_STYLE = 45, KTB_TABLE = 46, KTB_TABLES = 47, KTB_G10 = 48,
  KTB_TEXT = 49, KTB_G13 = 50, KTB_G31 = 51, KTB_G3 = 52, KTB_TRACE = 53, KTB_G12 = 54,
  KTB_G20 = 55, KTB_G21 = 56, KTB_G22 = 57, KTB_G23 = 58, KTB_G2 = 59, KTB_VERTEX = 60,
  KTB_VIEW = 61, KTB_G0 = 62, KTB_G67 = 63, KTB_DIMENSION = 65, KTB_G210 = 66, KTB_G220 = 67, KTB_G230 = 68,
  KTB_G30 = 69, KTB_G32 = 70, KTB_G33 = 71, KTB_G38 = 72, KTB_G39 = 73, KTB_G74 = 74,
  KTB_G75 = 75, KTB_3DFACE = 76, KTB_3DLINE = 77, KTB_LTSCALE = 78, KTB_G5 = 79, KTB_G52 = 80,
  KTB_G999 = 81, KTB_VPORT = 85, KTB_G16 = 86, KTB_G26 = 87, KTB_G36 = 88, KTB_G17 = 89,
  KTB_G27 = 90, KTB_G37 = 91,
};

// The keyword code of a line: KTB_NO_LINE for null, KTB_EMPTY for "",
// KTB_OTHER when the text is not in the table (exact, case-sensitive).
int16_t ktbKeywordCode(const char *line);
// The bucket of a text: (first byte & 7) * 4, then (h + byte) & 31 per further byte.
int ktbKeywordHash(const char *text);
