// A chunk's own data, read on first use from the stream the chunk lives in.
#include <cstdlib>
#include <cstring>

#include "mvxtoolkit.h"

namespace {

char *copyText(const char *text) {
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  char *copy = static_cast<char *>(std::malloc(length + 1));
  if (!copy) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return nullptr;
  }
  std::memcpy(copy, text, length + 1);
  return copy;
}

void *readNodeHeader() {
  auto *header = static_cast<MvxNodeHeader *>(std::calloc(1, sizeof(MvxNodeHeader)));
  if (!header) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return nullptr;
  }
  ReadStringMvx(header->name, 10);
  header->flags1 = ReadShortMvx();
  header->flags2 = ReadShortMvx();
  header->parent = int16_t(ReadShortMvx());
  return header;
}

void *readString(int max) {
  char text[20];
  ReadStringMvx(text, max);
  return copyText(text);
}

void *readShort() {
  auto *value = static_cast<int16_t *>(std::malloc(sizeof(int16_t)));
  if (!value) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return nullptr;
  }
  *value = int16_t(ReadShortMvx());
  return value;
}

void *readRaw(const MvxChunk *node) {
  if (node->size < 7) return nullptr;
  auto *raw = static_cast<MvxRawData *>(std::calloc(1, sizeof(MvxRawData)));
  if (raw) raw->bytes = static_cast<unsigned char *>(std::malloc(node->size - 6));
  if (!raw || !raw->bytes) {
    std::free(raw);
    PushErrorMvx(MVX_ERR_NO_MEM);
    return nullptr;
  }
  raw->size = node->size - 6;
  ReadBytesMvx(raw->bytes, raw->size);
  return raw;
}

bool isStringTag(int tag) { return tag == 0xB011 || tag == 0x80F0; }

} // namespace

void *LoadChunkDataMvx(MvxChunk *node) {
  if (!node) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return nullptr;
  }
  if (node->data || node->stream == MVX_NO_STREAM) return node->data;
  MvxStream *stream = StreamAtMvx(node->stream);
  if (!stream || !stream->file) return nullptr;
  SelectStreamMvx(node->stream);
  if (!SeekMvx(long(node->position) + 6)) return nullptr;
  switch (node->tag) {
  case 0xB010: node->data = readNodeHeader(); break;
  case 0xB011: node->data = readString(10); break;
  case 0xB030: node->data = readShort(); break;
  default: node->data = readRaw(node); break;
  }
  return node->data;
}

void ReleaseChunkDataMvx(MvxChunk *node) {
  if (!node || node->stream == MVX_NO_STREAM || !node->data) return;
  MvxStream *stream = StreamAtMvx(node->stream);
  if (!stream || !stream->file) return; // it could not be read again
  FreeChunkDataMvx(node->tag, node->data);
  node->data = nullptr;
}

void FreeChunkDataMvx(int tag, void *data) {
  if (!data) return;
  if (!isStringTag(tag) && tag != 0xB010 && tag != 0xB030) std::free(static_cast<MvxRawData *>(data)->bytes);
  std::free(data);
}

void *CopyChunkDataMvx(int tag, const void *data) {
  if (!data) return nullptr;
  if (isStringTag(tag)) return copyText(static_cast<const char *>(data));
  size_t size = tag == 0xB010 ? sizeof(MvxNodeHeader) : tag == 0xB030 ? sizeof(int16_t) : sizeof(MvxRawData);
  void *copy = std::malloc(size);
  if (!copy) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return nullptr;
  }
  std::memcpy(copy, data, size);
  if (tag != 0xB010 && tag != 0xB030) {
    auto *raw = static_cast<MvxRawData *>(copy);
    const auto *source = static_cast<const MvxRawData *>(data);
    raw->bytes = static_cast<unsigned char *>(std::malloc(source->size ? source->size : 1));
    if (!raw->bytes) {
      std::free(copy);
      PushErrorMvx(MVX_ERR_NO_MEM);
      return nullptr;
    }
    std::memcpy(raw->bytes, source->bytes, source->size);
  }
  return copy;
}
