// The control's loading, properties and their property set, clicks, drags,
// dropped files and cursor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imgctrl.h"
#include "imgdrag.h"
#include "image.h"
#include "imgfixture.h"

namespace {

// The container's side, recording what the control asks of it.
struct Recorder : IQvImgEvents, IQvImgNavigator, IQvImgDragTarget {
  int clicks = 0;
  std::vector<std::string> dropped;
  struct Navigation {
    std::string target, frame;
    unsigned flags;
  };
  std::vector<Navigation> navigations;
  struct Drag {
    std::string format;
    std::vector<unsigned char> data;
    unsigned allowed;
  };
  std::vector<Drag> drags;
  // What DoDragDrop reports as the outcome; a test sets it to 0 to play a drop that ended without
  // effect.
  unsigned dropEffect = kQvImgDropEffectCopy;

  void Click() override { ++clicks; }
  void DropFile(const std::string &path) override { dropped.push_back(path); }
  long NavigateToString(const std::string &target, const std::string &frame,
                        unsigned flags) override {
    navigations.push_back({target, frame, flags});
    return 0;
  }
  unsigned DoDragDrop(const std::string &format, const std::vector<unsigned char> &data,
                      unsigned allowed) override {
    drags.push_back({format, data, allowed});
    return dropEffect;
  }
};

// Turns text into the byte form in which a drag payload is recorded, so that the two can be
// compared directly.
std::vector<unsigned char> bytes(const std::string &text) { return {text.begin(), text.end()}; }

using ImgCtrlTest = ImgFolderTest;

// Follows one control from its state before any load, through a good load, to three kinds of
// failure. After a failure the holder is gone and the title is the placeholder again, yet the file
// name is the one that failed.
TEST_F(ImgCtrlTest, LoadHoldsTheFullBitmapAndAFailureLeavesNoImage) {
  const std::string shown = WriteImage("wide.bmp", 400, 100);
  QvImgCtrl control;
  EXPECT_EQ(control.GetTitle(), "An QvImg");
  EXPECT_EQ(control.LocalFile(), "???");
  EXPECT_EQ(control.GetReadyState(), 1);

  ASSERT_EQ(control.Load(shown), 0);
  const QvImgHolder *holder = control.Holder();
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(holder->UseFull());
  // Load at natural size fills the full bitmap and leaves the sized one null, so InUse must give
  // the full one.
  EXPECT_EQ(holder->Sized(), nullptr);
  ASSERT_EQ(holder->InUse(), holder->Full());
  EXPECT_EQ(holder->Full()->width, 400);
  EXPECT_EQ(holder->Full()->height, 100);
  EXPECT_EQ(holder->ImageWidth(), 400);
  EXPECT_EQ(control.GetTitle(), shown);
  EXPECT_EQ(control.GetFileName(), shown);
  EXPECT_EQ(control.LocalFile(), shown);
  EXPECT_EQ(control.RepaintRequests(), 1);
  // Calling Load directly does not mark the control modified, unlike SetFileName, which sets the
  // flag itself.
  EXPECT_FALSE(control.IsModified());

  struct Case {
    const char *name;
    std::string file;
  } failures[] = {
      {"missing", dir_ + "/missing.bmp"},
      {"not an image", WriteImage("empty.bmp", 1, 1) + ".txt"},
      {"no name", ""},
  };
  // The second case's path is the bitmap's name with ".txt" added, so this makes a new file there
  // whose content no image reader should accept.
  std::ofstream(failures[1].file) << "text";
  for (const Case &c : failures) {
    // A good image is loaded before every failure; otherwise a null holder could simply be left
    // over from the previous case.
    ASSERT_EQ(control.Load(shown), 0) << c.name;
    // Counted after the good load, which asks for a repaint of its own, so the comparison below
    // covers the failed load alone.
    const int repaints = control.RepaintRequests();
    EXPECT_EQ(control.Load(c.file), -1) << c.name;
    EXPECT_EQ(control.Holder(), nullptr) << c.name;
    EXPECT_EQ(control.GetTitle(), "An QvImg") << c.name;
    EXPECT_EQ(control.GetFileName(), c.file) << c.name;
    EXPECT_EQ(control.RepaintRequests(), repaints) << c.name;
  }
}

// Readers take an empty name for the standard input; the control never reads it.
TEST_F(ImgCtrlTest, AnEmptyNameNeverReadsTheStandardInput) {
  // Only the SGI reader takes the standard input, so the input holds an SGI image.
  const std::string shown = dir_ + "/pic.rgb";
  // The image is 8 x 6 pixels, small enough for the encoded file to fit in a pipe's buffer later
  // on.
  QvImage sgi;
  sgi.SetPixels(std::calloc(8 * 6, 4), 8, 6, 3, 8);
  ASSERT_EQ(sgi.Save(shown.c_str(), IMAGE_FORMAT_RGB), 1);
  std::ifstream in(shown, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A lone line end is tried as well as the empty name; both must fail without touching the input.
  for (const char *name : {"", "\n"}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The whole image is written before anything could read it, which would block if it were
    // larger than the pipe can hold. A load that did take the standard input would find a valid
    // image here and return 0, which is how the test would notice.
    ASSERT_EQ(write(ends[1], image.data(), image.size()), static_cast<ssize_t>(image.size()));
    // With the write end closed, a reader of the pipe would meet the end of the data instead of
    // waiting forever.
    close(ends[1]);
    // Keeps the real standard input open under another descriptor, since the dup2 below replaces
    // it.
    const int savedInput = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    QvImgCtrl control;
    const short result = control.Load(name);
    // The input is put back before the results are checked, so the next round and later tests
    // start with the real one.
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(control.Holder(), nullptr);
  }
}

TEST_F(ImgCtrlTest, SettersStoreAndMarkModifiedAndTheFileNameSetterLoads) {
  const std::string shown = WriteImage("pic.bmp", 8, 6);
  QvImgCtrl control;
  control.SetDnDDataFlavourName("Flavour");
  EXPECT_TRUE(control.IsModified());
  // Clears the flag left by the previous setter, so the next check shows that SetFileName sets it
  // by itself.
  control.SetModifiedFlag(false);
  control.SetFileName(shown);
  EXPECT_TRUE(control.IsModified());
  ASSERT_NE(control.Holder(), nullptr);
  EXPECT_EQ(control.GetTitle(), shown);
  // Through the setter too, a failed load drops the image shown before and keeps the new name.
  control.SetFileName(dir_ + "/missing.bmp");
  EXPECT_EQ(control.Holder(), nullptr);
  EXPECT_EQ(control.GetFileName(), dir_ + "/missing.bmp");

  control.SetDnDDataStream("|x");
  control.SetNavigateToOnClickURL("http://example.invalid/");
  control.SetNavigateToOnClickFrameName("_top");
  // A negative value must come back as it went in: the setter stores the number, not a yes or no.
  control.SetDoSetCursor(-3);
  EXPECT_EQ(control.GetDnDDataFlavourName(), "Flavour");
  EXPECT_EQ(control.GetDnDDataStream(), "|x");
  EXPECT_EQ(control.GetNavigateToOnClickURL(), "http://example.invalid/");
  EXPECT_EQ(control.GetNavigateToOnClickFrameName(), "_top");
  EXPECT_EQ(control.GetDoSetCursor(), -3);
}

// Stores one fully set control into a bag, then loads copies of that bag under different version
// numbers into fresh controls, and last a bag holding a single name.
TEST_F(ImgCtrlTest, PropertySetsRoundTripAndOlderSetsAreNotRead) {
  const std::string shown = WriteImage("pic.bmp", 8, 6);
  QvImgCtrl stored;
  stored.SetFileName(shown);
  stored.SetDnDDataFlavourName("Flavour");
  stored.SetDnDDataStream("|x");
  stored.SetNavigateToOnClickURL("http://example.invalid/");
  stored.SetNavigateToOnClickFrameName("_top");
  stored.SetDoSetCursor(1);
  QvImgPropertyBag bag;
  stored.DoPropExchange(&bag, false);
  // Version 3.2 is 3 << 16 | 2, the lowest version that loading accepts.
  EXPECT_EQ(bag.version, 0x00030002u);
  EXPECT_EQ(bag.strings.size(), 5u);
  EXPECT_EQ(bag.strings["NavigateToOnClickFrameName"], "_top");
  EXPECT_EQ(bag.shorts["DoSetCursor"], 1);

  struct Case {
    const char *name;
    uint32_t version;
    bool read;
  } cases[] = {
      {"3.2", 0x00030002, true},
      {"4.0", 0x00040000, true},
      {"3.1", 0x00030001, false},
      {"2.9", 0x00020009, false},
      {"none", 0, false},
  };
  for (const Case &c : cases) {
    // Each case loads a copy that differs from the stored set in its version alone, so the version
    // decides the outcome.
    QvImgPropertyBag set = bag;
    set.version = c.version;
    QvImgCtrl control;
    // These values differ from the stored "|x" and 1, so the checks can tell a property that was
    // read from one that was left alone.
    control.SetDnDDataStream("current");
    control.SetDoSetCursor(7);
    control.DoPropExchange(&set, true);
    if (c.read) {
      EXPECT_EQ(control.GetFileName(), shown) << c.name;
      EXPECT_EQ(control.GetDnDDataFlavourName(), "Flavour") << c.name;
      EXPECT_EQ(control.GetDnDDataStream(), "|x") << c.name;
      EXPECT_EQ(control.GetNavigateToOnClickURL(), "http://example.invalid/") << c.name;
      EXPECT_EQ(control.GetNavigateToOnClickFrameName(), "_top") << c.name;
      EXPECT_EQ(control.GetDoSetCursor(), 1) << c.name;
      ASSERT_NE(control.Holder(), nullptr) << c.name;
      EXPECT_EQ(control.GetTitle(), shown) << c.name;
    } else {
      EXPECT_EQ(control.GetFileName(), "") << c.name;
      EXPECT_EQ(control.GetDnDDataFlavourName(), "") << c.name;
      EXPECT_EQ(control.GetDnDDataStream(), "current") << c.name;
      EXPECT_EQ(control.GetDoSetCursor(), 7) << c.name;
      EXPECT_EQ(control.Holder(), nullptr) << c.name;
      // No repaint request shows that a refused set does not lead to a successful load either.
      EXPECT_EQ(control.RepaintRequests(), 0) << c.name;
    }
  }

  // A set without some names keeps the current values of those.
  QvImgPropertyBag partial;
  partial.version = 0x00030002;
  partial.strings["DnDDataStream"] = "|y";
  QvImgCtrl control;
  control.SetDnDDataFlavourName("kept");
  control.DoPropExchange(&partial, true);
  EXPECT_EQ(control.GetDnDDataStream(), "|y");
  EXPECT_EQ(control.GetDnDDataFlavourName(), "kept");
}

TEST(ImgDragPayload, HoldsTwoOnesThenTheArchivedString) {
  // Two 32-bit ones, lowest byte first, precede the string whatever its length.
  const std::vector<unsigned char> header = {1, 0, 0, 0, 1, 0, 0, 0};
  struct Case {
    size_t length;
    // The length before the text grows in steps: one byte up to 254; from 255 a 0xFF and two
    // bytes; from 0xFFFE three 0xFF and four bytes, lowest byte first. 70000 is 0x00011170 and so
    // ends in 70 11 01 00. The cases sit on both sides of each step, because 0xFF and 0xFFFF
    // themselves announce a longer form.
    std::vector<unsigned char> prefix;
  } cases[] = {
      {0, {0x00}},
      {11, {0x0B}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case &c : cases) {
    const std::string text(c.length, 'a');
    // Sized in full beforehand, as the copies below write through iterators and do not grow the
    // vector.
    std::vector<unsigned char> expected(header.size() + c.prefix.size() + text.size());
    auto end = std::copy(header.begin(), header.end(), expected.begin());
    end = std::copy(c.prefix.begin(), c.prefix.end(), end);
    std::copy(text.begin(), text.end(), end);
    EXPECT_EQ(imgDragPayload(text), expected) << c.length;
  }
}

TEST(ImgCtrlDrag, TheDraggedTextIsTheFirstCharacterTheLocalFileAndTheStream) {
  Recorder host;
  QvImgCtrl control;
  control.SetDragTarget(&host);
  // The name cannot be loaded, but it is the local file all the same.
  EXPECT_EQ(control.Load("c:\\a.bmp"), -1);
  control.SetDnDDataFlavourName("QvImgFile");
  control.SetDnDDataStream("|x");
  control.OnLButtonDown(10, 10);
  // Three pixels to the right is the first distance outside the square of two, so this single move
  // starts the drag.
  control.OnMouseMove(true, 13, 10);
  ASSERT_EQ(host.drags.size(), 1u);
  EXPECT_EQ(host.drags[0].format, "QvImgFile");
  EXPECT_EQ(host.drags[0].allowed, kQvImgDropEffectCopy);
  // The last byte is the text's length: "|" is 1, the local file 8 and "|x" 2, together 11, short
  // enough for the one-byte form.
  std::vector<unsigned char> expected = {1, 0, 0, 0, 1, 0, 0, 0, 11};
  const std::vector<unsigned char> text = bytes("|c:\\a.bmp|x");
  expected.insert(expected.end(), text.begin(), text.end());
  EXPECT_EQ(host.drags[0].data, expected);
  // A drag counts as done only if there is a target and the drop ended with an effect: no target
  // and effect 0 both give false.
  EXPECT_FALSE(imgStartDrag(nullptr, "QvImgFile", "|x"));
  host.dropEffect = 0;
  EXPECT_FALSE(imgStartDrag(&host, "QvImgFile", "|x"));
  host.dropEffect = kQvImgDropEffectCopy;
  EXPECT_TRUE(imgStartDrag(&host, "QvImgFile", "|x"));
}

// Pointer events and what the container hears of them.
TEST(ImgCtrlMouse, ClicksFireOrNavigateAndDragsStartOutsideTheSquare) {
  // MoveReleased is a move reported with the left button up, as after a release the control did
  // not see.
  enum Kind { Down, Move, Up, MoveReleased };
  struct Event {
    Kind kind;
    int x, y;
  };
  struct Case {
    const char *name;
    // An empty url makes a click fire Click. An empty flavour or stream prevents the drag, so the
    // press survives the move and the button-up still counts as a click.
    const char *url, *flavour, *stream;
    bool navigator;
    std::vector<Event> events;
    // The expected totals after the whole sequence. In "move above the square" the move to y 2 is
    // three pixels up and drags; that ends the capture, so the move to y 1 starts no second drag
    // and the button-up is no click.
    int clicks, navigations, drags;
  } cases[] = {
      {"click", "", "", "", true, {{Down, 5, 5}, {Up, 5, 5}}, 1, 0, 0},
      {"click on a link", "http://example.invalid/", "", "", true,
       {{Down, 5, 5}, {Up, 5, 5}}, 0, 1, 0},
      {"link without a navigator", "http://example.invalid/", "", "", false,
       {{Down, 5, 5}, {Up, 5, 5}}, 0, 0, 0},
      {"up without down", "", "", "", true, {{Up, 5, 5}}, 0, 0, 0},
      {"two ups", "", "", "", true, {{Down, 5, 5}, {Up, 5, 5}, {Up, 5, 5}}, 1, 0, 0},
      {"move inside the square", "", "F", "|x", true,
       {{Down, 5, 5}, {Move, 7, 3}, {Move, 3, 7}, {Up, 7, 7}}, 1, 0, 0},
      {"move outside the square", "", "F", "|x", true,
       {{Down, 5, 5}, {Move, 8, 5}, {Up, 8, 5}}, 0, 0, 1},
      {"move above the square", "", "F", "|x", true,
       {{Down, 5, 5}, {Move, 5, 2}, {Move, 5, 1}, {Up, 5, 1}}, 0, 0, 1},
      {"move without the button", "", "F", "|x", true,
       {{Down, 5, 5}, {MoveReleased, 50, 50}, {Up, 50, 50}}, 1, 0, 0},
      {"no flavour", "", "", "|x", true, {{Down, 5, 5}, {Move, 50, 5}, {Up, 50, 5}}, 1, 0, 0},
      {"no stream", "", "F", "", true, {{Down, 5, 5}, {Move, 50, 5}, {Up, 50, 5}}, 1, 0, 0},
      {"move before any press", "", "F", "|x", true, {{Move, 50, 5}}, 0, 0, 0},
  };
  for (const Case &c : cases) {
    Recorder host;
    QvImgCtrl control;
    control.SetEventSink(&host);
    control.SetDragTarget(&host);
    // Without a navigator a click on a link is swallowed: neither a navigation nor a Click is
    // expected.
    if (c.navigator) control.SetNavigator(&host);
    control.SetNavigateToOnClickURL(c.url);
    control.SetNavigateToOnClickFrameName("_blank");
    control.SetDnDDataFlavourName(c.flavour);
    control.SetDnDDataStream(c.stream);
    for (const Event &e : c.events) {
      if (e.kind == Down) control.OnLButtonDown(e.x, e.y);
      if (e.kind == Move || e.kind == MoveReleased) control.OnMouseMove(e.kind == Move, e.x, e.y);
      if (e.kind == Up) control.OnLButtonUp(e.x, e.y);
    }
    EXPECT_EQ(host.clicks, c.clicks) << c.name;
    EXPECT_EQ(host.navigations.size(), static_cast<size_t>(c.navigations)) << c.name;
    EXPECT_EQ(host.drags.size(), static_cast<size_t>(c.drags)) << c.name;
    // No sequence may leave the capture behind: a button-up ends it, so does the start of a drag,
    // and a move without a press never takes it.
    EXPECT_FALSE(control.HasCapture()) << c.name;
    if (!host.navigations.empty()) {
      EXPECT_EQ(host.navigations[0].target, c.url) << c.name;
      EXPECT_EQ(host.navigations[0].frame, "_blank") << c.name;
      EXPECT_EQ(host.navigations[0].flags, kQvImgNavigateInternalJump) << c.name;
    }
  }
}

TEST(ImgCtrlMouse, DroppedFilesReportTheFirstPathWholeAndTheCursorFollowsDoSetCursor) {
  Recorder host;
  QvImgCtrl control;
  control.OnDropFiles({"/a/b.png"});  // no sink: nothing to tell
  control.SetEventSink(&host);
  // Now there is a sink, but an empty list has no first path, so nothing may be reported.
  control.OnDropFiles({});
  // 313 characters, long enough to show a path cut to a fixed buffer of about 260.
  const std::string longPath = "/" + std::string(300, 'p') + "/picture.png";
  control.OnDropFiles({"/first.png", "/second.png"});
  control.OnDropFiles({longPath});
  // Exactly two entries: the calls without a sink and with an empty list added nothing, and
  // "/second.png" was passed over.
  EXPECT_EQ(host.dropped, (std::vector<std::string>{"/first.png", longPath}));

  // A new control leaves the cursor to its host; a nonzero DoSetCursor makes it report the cursor
  // as handled.
  EXPECT_FALSE(control.OnSetCursor());
  control.SetDoSetCursor(1);
  EXPECT_TRUE(control.OnSetCursor());
}

}  // namespace
