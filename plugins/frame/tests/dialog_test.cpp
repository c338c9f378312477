/*
 * Runs dialogs and a property sheet without a window: scripted steps play the user by setting
 * control states and clicking buttons, and the tests then compare member variables, results and
 * message boxes. DoDataExchange carries values both ways, filling the controls when a dialog opens
 * and taking them back on OK or on a page change. Each test builds its TestHost before the dialog
 * runs, since the host holds the script queue and records the boxes.
 */
#include <gtest/gtest.h>

#include "dialogmodel.h"
#include "dialogrunner.h"
#include "testhost.h"

namespace {

// A small dialog: a name, a positive factor and a check box.
class FactorDlg : public QvDialogModel {
 public:
  FactorDlg() : QvDialogModel(100, nullptr) {}
  CString name = "first";
  double factor = 1.5;
  int check = 1;
  int commands = 0;

 protected:
  void DoDataExchange(QvDataExchange &dx) override {
    DDX_Text(dx, 10, name);
    DDX_Text(dx, 11, factor);
    DDX_Check(dx, 12, check);
    // Runs only while saving and only if no exchange above has failed, so "abc" gives one message
    // and not a second one about the old factor. Text "0" converts well and is stopped here;
    // naming control 11 puts the focus there.
    if (dx.Saving() && !dx.Failed() && factor <= 0) dx.FailText("factor", 11);
  }
  void OnCommand(int) override { ++commands; }
};

}  // namespace

TEST(DialogModel, InitFillsControlsAndOkTakesThem) {
  TestHost host;
  FactorDlg dlg;
  host.scripts.push_back({[](QvDialogModel &d) {
    EXPECT_EQ(d.Control(10).text, "first");
    EXPECT_EQ(d.Control(11).text, "1.5");
    d.Control(10).text = "second";
    // The blanks are deliberate input: reading must accept " 2.25 " as 2.25.
    d.Control(11).text = " 2.25 ";
    d.Control(12).check = 0;
    d.Click(IDOK);
  }});
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(dlg.name, "second");
  EXPECT_DOUBLE_EQ(dlg.factor, 2.25);
  EXPECT_EQ(dlg.check, 0);
  EXPECT_TRUE(host.messages.empty());
}

TEST(DialogModel, FailedValidationKeepsTheDialogOpen) {
  struct Case {
    const char *text;
    bool passes;
  };
  // "0" and "-1" are numbers that the factor check refuses; "abc" and "2x" already fail as text,
  // the latter because of what follows the digit.
  const Case cases[] = {{"0", false}, {"-1", false}, {"abc", false}, {"2x", false}, {"3", true}};
  for (const Case &c : cases) {
    TestHost host;
    FactorDlg dlg;
    bool openAfterOk = false;
    // The second step ends a dialog that a refused OK left open, which gives IDCANCEL; with "3"
    // the first step has already closed it.
    host.scripts.push_back({[&](QvDialogModel &d) {
                              d.Control(11).text = c.text;
                              d.Click(IDOK);
                              openAfterOk = d.IsOpen();
                            },
                            [](QvDialogModel &d) { d.Click(IDCANCEL); }});
    int result = dlg.DoModal();
    EXPECT_EQ(result, c.passes ? IDOK : IDCANCEL) << c.text;
    EXPECT_EQ(openAfterOk, !c.passes) << c.text;
    EXPECT_EQ(host.messages.size(), c.passes ? 0u : 1u) << c.text;
    if (!c.passes) {
      EXPECT_EQ(dlg.FocusedControl(), 11) << c.text;
    }
  }
}

TEST(DialogModel, ScriptThatRunsOutCancels) {
  TestHost host;
  FactorDlg dlg;
  // Id 77 is neither OK nor Cancel, so it reaches OnCommand and the dialog stays open until the
  // script has no step left.
  host.scripts.push_back({[](QvDialogModel &d) { d.Click(77); }});
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.commands, 1);
  EXPECT_STREQ(dlg.name, "first");
}

#include "propertysheet.h"
#include "qvmessage.h"

namespace {

// A page with one number field that must lie within 0..10.
class RangePage : public QvPropertyPage {
 public:
  RangePage() : QvPropertyPage(100, nullptr) {}
  void DoDataExchange(QvDataExchange &dx) override {
    DDX_Text(dx, 1, value);
    // Must follow DDX_Text, because it checks the value just read: "11" converts well but lies
    // above 10.
    DDV_MinMaxDouble(dx, 1, value, 0, 10);
    // The choice counts from the first button: 1 stands for control 11, 2 for control 12.
    DDX_Radio(dx, 10, 3, choice);
  }
  bool OnSetActive() override {
    ++activations;
    return true;
  }
  void OnOK() override { okSeen = true; }
  double value = 5;
  int choice = 1;
  int activations = 0;
  bool okSeen = false;
};

TEST(PropertySheetTest, PagesAreShownLeftAndConfirmed) {
  TestHost host;
  RangePage first, second;
  QvPropertySheet sheet("Sheet", nullptr);
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  int result = qvRunDialogHeadless(sheet, {
      [&](QvDialogModel &) {
        EXPECT_EQ(sheet.ActiveIndex(), 0);
        EXPECT_TRUE(first.Initialised());
        // A page is initialised when it is first shown, not when it is added.
        EXPECT_FALSE(second.Initialised());
        EXPECT_TRUE(first.Control(11).check);  // radio 1 of 10..12
        first.Control(1).text = "11";
        EXPECT_FALSE(sheet.SetActivePage(1));  // out of range: the page stays
        EXPECT_EQ(host.messages.back(), messageFormat("qvplugin", 3, "0", "10"));
        first.Control(1).text = "7";
        // The script also clears the old button itself, so that just one of 10..12 is checked when
        // the page is read.
        first.Control(12).check = 1;
        first.Control(11).check = 0;
        EXPECT_TRUE(sheet.SetActivePage(1));
        EXPECT_EQ(first.value, 7);
        EXPECT_EQ(first.choice, 2);
        sheet.EnableOk(false);
        sheet.Click(IDOK);  // a disabled OK does nothing
        EXPECT_TRUE(sheet.IsOpen());
        sheet.EnableOk(true);
        sheet.Click(IDOK);
      }});
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(first.okSeen);
  // OK reaches both pages, although only the second is active.
  EXPECT_TRUE(second.okSeen);
  // The refused switch must not have activated the second page; only the later one counts.
  EXPECT_EQ(second.activations, 1);
}

}  // namespace
