/*
 * Turns a line of text into a small keyword code through a hash table with chained buckets. The
 * table lives in static arrays and is filled from a constant list on the first lookup that needs
 * it, so there is no set-up call and nothing to free. Filling and lookup use the same hash and the
 * same exact comparison. Null and empty lines are answered before the table is touched.
 */
#include "ktbkeywords.h"

#include <cstring>

namespace {

struct KeywordText {
  int16_t code;
  const char *text;
};

const KeywordText kKeywords[] = {
    {KTB_ARC, "ARC"},         {KTB_ATTDEF, "ATTDEF"},     {KTB_ATTRIB, "ATTRIB"},
    {KTB_BLOCK, "BLOCK"},     {KTB_BLOCKS, "BLOCKS"},     {KTB_CIRCLE, "CIRCLE"},
    {KTB_G8, "8"},            {KTB_G11, "11"},            {KTB_ENDBLK, "ENDBLK"},
    {KTB_ENDSEC, "ENDSEC"},   {KTB_SEQEND, "SEQEND"},     {KTB_ENDTAB, "ENDTAB"},
    {KTB_ENTITIES, "ENTITIES"}, {KTB_EOF, "EOF"},         {KTB_G50, "50"},
    {KTB_G51, "51"},          {KTB_G40, "40"},            {KTB_G41, "41"},
    {KTB_G42, "42"},          {KTB_G43, "43"},            {KTB_G44, "44"},
    {KTB_G45, "45"},          {KTB_G49, "49"},            {KTB_G4, "4"},
    {KTB_HEADER, "HEADER"},   {KTB_INSERT, "INSERT"},     {KTB_LAYER, "LAYER"},
    {KTB_LINE, "LINE"},       {KTB_LTYPE, "LTYPE"},       {KTB_G9, "9"},
    {KTB_G1, "1"},            {KTB_POINT, "POINT"},       {KTB_POLYLINE, "POLYLINE"},
    {KTB_SECTION, "SECTION"}, {KTB_G7, "7"},              {KTB_G70, "70"},
    {KTB_G71, "71"},          {KTB_G72, "72"},            {KTB_G73, "73"},
    {KTB_SHAPE, "SHAPE"},     {KTB_G6, "6"},              {KTB_G62, "62"},
    {KTB_G66, "66"},          {KTB_SOLID, "SOLID"},       {KTB_STYLE, "STYLE"},
    {KTB_TABLE, "TABLE"},     {KTB_TABLES, "TABLES"},     {KTB_G10, "10"},
    {KTB_TEXT, "TEXT"},       {KTB_G13, "13"},            {KTB_G31, "31"},
    {KTB_G3, "3"},            {KTB_TRACE, "TRACE"},       {KTB_G12, "12"},
    {KTB_G20, "20"},          {KTB_G21, "21"},            {KTB_G22, "22"},
    {KTB_G23, "23"},          {KTB_G2, "2"},              {KTB_VERTEX, "VERTEX"},
    {KTB_VIEW, "VIEW"},       {KTB_G0, "0"},              {KTB_DIMENSION, "DIMENSION"},
    {KTB_G210, "210"},        {KTB_G220, "220"},          {KTB_G230, "230"},
    {KTB_G30, "30"},          {KTB_G32, "32"},            {KTB_G33, "33"},
    {KTB_G38, "38"},          {KTB_G39, "39"},            {KTB_G74, "74"},
    {KTB_G75, "75"},          {KTB_3DFACE, "3DFACE"},     {KTB_3DLINE, "3DLINE"},
    {KTB_LTSCALE, "$LTSCALE"}, {KTB_G5, "5"},             {KTB_G52, "52"},
    {KTB_G999, "999"},        {KTB_VPORT, "VPORT"},       {KTB_G16, "16"},
    {KTB_G26, "26"},          {KTB_G36, "36"},            {KTB_G17, "17"},
    {KTB_G27, "27"},          {KTB_G37, "37"},
    // Newer files mark the entities of the paper-space layout with it.
    {KTB_G67, "67"},
};

// The bucket count must match the mask 31 in ktbKeywordHash, which yields 0 to 31.
enum { kBuckets = 32, kNodes = 100 };

struct Node {
  const char *text;
  int16_t code;
  Node *next;
};

struct Bucket {
  Node *head;
  uint16_t count;
};

Bucket buckets[kBuckets];
Node nodes[kNodes];
int nodesUsed = 0;
bool built = false;

// Different texts may share a bucket, so the full text is compared along the chain.
Node *find(const char *text) {
  for (Node *n = buckets[ktbKeywordHash(text)].head; n; n = n->next)
    if (std::strcmp(n->text, text) == 0) return n;
  return nullptr;
}

void build() {
  for (const KeywordText &k : kKeywords) {
    // A repeated text keeps its first code. The list takes 87 of the 100 nodes; entries beyond the
    // last node would be left out and read as KTB_OTHER.
    if (find(k.text) || nodesUsed == kNodes) continue;
    Node *n = &nodes[nodesUsed++];
    Bucket &b = buckets[ktbKeywordHash(k.text)];
    n->text = k.text;
    n->code = k.code;
    // New nodes go to the front of the chain and point at the constant text, which is not copied.
    n->next = b.head;
    b.head = n;
    ++b.count;
  }
  built = true;
}

}  // namespace

// For "10" the first byte is 49, so h starts at (49 & 7) * 4 = 4; adding 48 gives 52, and 52 & 31
// is bucket 20.
int ktbKeywordHash(const char *text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  int h = (p[0] & 7) * 4;
  // Empty text has to stop here, because the loop below starts by stepping past the first byte.
  if (!p[0]) return h;
  for (++p; *p; ++p) h = (h + *p) & 31;
  return h;
}

int16_t ktbKeywordCode(const char *line) {
  if (!line) return KTB_NO_LINE;
  if (!*line) return KTB_EMPTY;
  // The flag is set at the end of the fill, so later calls go straight to the lookup.
  if (!built) build();
  Node *n = find(line);
  return n ? n->code : static_cast<int16_t>(KTB_OTHER);
}
