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
  const Case cases[] = {{"0", false}, {"-1", false}, {"abc", false}, {"2x", false}, {"3", true}};
  for (const Case &c : cases) {
    TestHost host;
    FactorDlg dlg;
    bool openAfterOk = false;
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
  host.scripts.push_back({[](QvDialogModel &d) { d.Click(77); }});
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.commands, 1);
  EXPECT_STREQ(dlg.name, "first");
}
