// Mesh file toolkit: streams over the binary mesh format, its chunk tree, the
// lazy reading of chunk data and the toolkit's error list. Every failure is a
// code pushed on the error list; the toolkit never shows anything itself.
#pragma once

#include <cstdint>
#include <cstdio>

#include "mvxchunkdata.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// ---- Errors ---------------------------------------------------------------

enum {
  MVX_NO_ERRORS = 0, MVX_ERR_NO_MEM = 1, MVX_ERR_INVALID_ARG = 2, MVX_ERR_INVALID_DATA = 3,
  MVX_ERR_INVALID_CHUNK = 4, MVX_ERR_INVALID_DATABASE = 5, MVX_ERR_WRONG_DATABASE = 6,
  MVX_ERR_UNFOUND_CHUNK = 7, MVX_ERR_WRONG_OBJECT = 8, MVX_ERR_NO_SUCH_FILE = 9,
  MVX_ERR_INIT_FAILED = 10, MVX_ERR_OPENING_FILE = 11, MVX_ERR_CLOSING_FILE = 12,
  MVX_ERR_READING_FILE = 13, MVX_ERR_CREATING_DATABASE = 14, MVX_ERR_READING_DATABASE = 15,
  MVX_ERR_WRITING_DATABASE = 16, MVX_ERR_WRITING_FILE = 17, MVX_ERR_STRING_TOO_LONG = 18,
  MVX_ERR_TOO_MANY_FILES = 19, MVX_N_ERRORS = 22
};
enum { MVX_ERROR_ENTRIES = 20 };

typedef struct MvxError {
  int code;         // 0 ends the recorded errors
  const char *text; // constant text of the code
  int chunk;        // tag of the chunk being read, -1 when none or its header
  long chunkOffset; // where that chunk (or header) starts, -1 when unknown
  long offset;      // the current stream's position when recorded, -1 when none
  char object[16];  // the named object being read, "" outside one
} MvxError;

QV_API void PushErrorMvx(int code);           // records a code (0 ignored), sets the pending flag
QV_API void ClearErrListMvx(void);            // clears the pending flag and all 20 codes
QV_API const MvxError *ReturnErrorListMvx(void); // the 20 entries, first recorded first
QV_API void PrintErrorListMvx(FILE *out);     // texts of recorded errors with chunk and byte, last first
QV_API void NoteChunkMvx(int tag, long position); // the chunk being read now (tag -1: a header)
QV_API void NoteObjectMvx(const char *name);      // the named object being read now (null: none)
QV_API const char *ErrorTextMvx(int code);    // constant text of a code, never null
QV_API int ErrorPendingMvx(void);             // nonzero while an error is pending
// Names longer than their fields, read whole and kept cut: no error, but
// the user learns of them. Each as "whole (kept)", once; cleared with the list.
QV_API void NoteCutNameMvx(const char *whole, int kept);
QV_API int CutNameCountMvx(void);
QV_API const char *CutNameMvx(int i);          // null past the count
// Shares read outside 0..1 and held to it, each as "material what value%".
QV_API void NoteHeldShareMvx(const char *note);
QV_API int HeldShareCountMvx(void);
QV_API const char *HeldShareMvx(int i);        // null past the count
QV_API void SetContinueAfterErrorsMvx(int on); // process-wide: go on after errors
QV_API int ContinueAfterErrorsMvx(void);      // the flag above
QV_API int StopOnErrorMvx(void);              // nonzero when an error is pending and the flag is clear

// ---- Streams ---------------------------------------------------------------

enum { MVX_MAX_STREAMS = 252, MVX_NO_STREAM = 255, MVX_BUFFER_SIZE = 8192 };
enum { MVX_MODE_READ = 1, MVX_MODE_WRITE = 2 };

typedef struct MvxStream {
  FILE *file;
  char *path;             // owned; the name it was opened under
  int mode;               // MVX_MODE_READ, MVX_MODE_WRITE or both
  uint8_t index;          // slot in the stream table; MVX_NO_STREAM when unregistered
  unsigned char *buffer;  // owned stdio buffer, or null
  int bufferSize;
  int temporary;          // a detached copy removed at close
} MvxStream;

QV_API MvxStream *OpenStreamMvx(const char *path, const char *mode); // null on failure (errors 2, 10, 11, 18, 19)
QV_API void CloseStreamMvx(MvxStream *stream);  // closes and frees; null ignored (error 12)
QV_API void CloseAllFilesMvx(void);             // closes every registered stream, frees the table
QV_API void SelectStreamMvx(int index);         // makes that slot current when below the high-water count
QV_API MvxStream *CurrentStreamMvx(void);       // the current stream, or null
QV_API MvxStream *StreamAtMvx(int index);       // the stream in a slot, or null
QV_API long TellMvx(void);                      // position in the current stream, -1 when none
QV_API int SeekMvx(long offset);                // 1 when the current stream moved to offset, else 0 (error 13)
QV_API long FileSizeMvx(void);                  // size of the current stream's file, -1 when unknown

// Primitive readers on the current stream: a short read records error 13 and
// yields zero.
QV_API uint8_t ReadByteMvx(void);
QV_API uint16_t ReadShortMvx(void);
QV_API uint32_t ReadLongMvx(void);
QV_API float ReadFloatMvx(void);
QV_API void ReadPointMvx(float out[3]);
QV_API void ReadTexVertMvx(float out[2]);
QV_API void ReadFaceMvx(uint16_t out[4]);
QV_API int ReadBytesMvx(void *out, long count); // 1 when all were read
// Zero-terminated string of at most max characters into out (max + 1 bytes);
// no terminator within max + 1 bytes records error 13 and truncates.
QV_API int ReadStringMvx(char *out, int max);
// The same for a string inside a chunk ending at file offset end: a longer
// string keeps its first max characters (noted with NoteCutNameMvx, no
// error) and the file is left after its own terminator; none before end is
// error 13, the file left at end. Nothing past end is read.
QV_API int ReadChunkStringMvx(char *out, int max, long end);
// Fixed-width field: text and filler up to width + 1 bytes, all consumed.
QV_API int ReadFixedStringMvx(char *out, int width);

// ---- Chunk tree ------------------------------------------------------------

typedef struct MvxChunk {
  int tag;
  uint32_t size;        // chunk length from the header, header included
  int position;         // file offset of the header
  void *data;           // own data once read, else null
  struct MvxChunk *next;
  struct MvxChunk *children;
  uint8_t stream;       // MVX_NO_STREAM for a node made in memory
  uint8_t reserved;     // 255
} MvxChunk;

typedef struct MvxNamedChunk {
  char *name;           // owned copy
  MvxChunk *chunk;
} MvxNamedChunk;

typedef struct MvxNameList {
  int count;
  MvxNamedChunk *entries;
} MvxNameList;

typedef struct MvxDatabase {
  MvxChunk *root;
  int objectsStale, materialsStale, nodesStale; // 1 until the list is rebuilt
  MvxNameList objects;   // chunks 0x4000
  MvxNameList materials; // chunks 0xAFFF
  MvxNameList nodes;     // chunks 0xB001 to 0xB007
} MvxDatabase;


QV_API MvxChunk *NewChunkMvx(int tag);                // an in-memory node, null (error 1)
QV_API void ReadChunkHeaderMvx(MvxChunk *node);       // tag and length from the current stream
QV_API void InitDatabaseMvx(MvxDatabase **database);  // allocates when *database is null
QV_API void ReleaseDatabaseMvx(MvxDatabase **database); // frees all, nulls the pointer
QV_API void CreateDatabaseMvx(MvxStream *stream, MvxDatabase *database); // reads the tree
QV_API int IsRootTagMvx(int tag);                     // 1 for the tags of a file the toolkit expands
QV_API MvxChunk *SearchChunkMvx(MvxChunk *node, int tag);   // depth first, node included
QV_API MvxChunk *SearchSiblingMvx(MvxChunk *node, int tag); // along the sibling chain, node included
QV_API void *LoadChunkDataMvx(MvxChunk *node);        // own data, read on first use
QV_API void ReleaseChunkDataMvx(MvxChunk *node);      // frees file-backed data to be read again
QV_API MvxChunk *CopyChunkTreeMvx(MvxChunk *node);    // deep copy, null (error 1)
QV_API void InsertChunkMvx(MvxChunk *parent, MvxChunk *child); // canonical order
QV_API void FreeChunkTreeMvx(MvxChunk *node);         // the node, its data and descendants
QV_API int ChunkRankMvx(int tag);                     // canonical insertion rank of a tag

// Internal to the toolkit: the data of a node by tag.
QV_API void FreeChunkDataMvx(int tag, void *data);
QV_API void *CopyChunkDataMvx(int tag, const void *data);
QV_API void BuildKeyframeNodesMvx(MvxChunk *root);    // the process-wide node list and parent names

QV_EXTERN_C_END
