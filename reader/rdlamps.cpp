// The lamp table: nothing of it reaches a receiver; it is read only to get
// past it to the lights and surfaces.
#include "rdbytes.h"
#include "rddistribution.h"
#include "rdsections.h"

namespace rd {

namespace {

// Record size by lamp table version.
int lampRecordSize(int tableVersion) {
  if (tableVersion >= 5) return 164;  // then a distribution record
  if (tableVersion >= 3) return 184;
  return 176;
}

}  // namespace

int readLamps(QvReader &reader, Stream &stream) {
  if (reader.version <= 2) return 1;
  unsigned char head[132];
  int tableVersion, count;
  if (reader.version >= 7) {
    if (!stream.read(head, 132)) return 0;
    tableVersion = getU16(head);
    count = getU16(head + 2);
  } else {
    if (!stream.read(head, 130)) return 0;
    tableVersion = 2;
    count = getU16(head + 128);
  }
  const int size = lampRecordSize(tableVersion);
  for (int i = 0; i < count; i++) {
    unsigned char record[184];
    if (!stream.read(record, size_t(size))) return 0;
    if (tableVersion >= 5) {
      QvReaderDistribution distribution;
      if (!readDistribution(reader, stream, distribution)) return 0;
    }
  }
  return 1;
}

}  // namespace rd
