// The section readers, in file order. Each returns nonzero on success.
#pragma once

#include "rdreader.h"

namespace rd {

int readTextHeader(QvReader &reader, Stream &stream);
int readBinaryHeader(QvReader &reader, Stream &stream);
int readDefaults(QvReader &reader, Stream &stream);
int readView(QvReader &reader, Stream &stream);
int readTextures(QvReader &reader, Stream &stream);
int readMaterials(QvReader &reader, Stream &stream);
int readLayers(QvReader &reader, Stream &stream);
int readNaturalLight(QvReader &reader, Stream &stream);
int readLamps(QvReader &reader, Stream &stream);
int readLights(QvReader &reader, Stream &stream);
int readSurfaces(QvReader &reader, Stream &stream);

}  // namespace rd
